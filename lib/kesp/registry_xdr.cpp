#include "registry_xdr.h"

#include <rpc/rpc.h>

#include <cstdint>

#include "lib/kesp/registry_records.h"
#include "lib/kesp/wire.h"
#include "lib/kesp/xdr_kesp/records.h"

using namespace dorvik;

namespace {

template <class Request, class... Fields>
bool code_database_request(XDR *xdrs, Request *request, Fields &&...rest) {
  return code_fields(xdrs, request->hdr, request->db, request->rgy_word, rest...);
}

template <class Request, class... Fields>
bool code_walk_request(XDR *xdrs, Request *request, Fields &&...rest) {
  return code_database_request(xdrs, request, request->id, string_field(request->region, RGY_MAX_REGION),
                               request->cursor, rest...);
}

bool_t xdr_pattern(XDR *xdrs, char **pattern) { return code_fields(xdrs, string_field(*pattern)); }

// A count that travels a second time. The first one sized the array, so they must agree.
auto repeated(const int32_t &count) {
  return [&count](XDR *xdrs) {
    int32_t again = count;
    return code_fields(xdrs, again) && again == count;
  };
}

bool code_entries(XDR *xdrs, kesp_registry_get_reply_t *reply) {
  if (reply->form != RGY_FORM_SINGLE)
    return code_fields(xdrs, standard_array(reply->entries, reply->count, code_item<rgy_svr_entry_t>));
  if (!code_fields(xdrs, standard_optional(reply->entries), reply->count)) return false;
  return xdrs->x_op == XDR_FREE || reply->count == 0 || (reply->count == 1 && reply->entries != nullptr);
}

}  // namespace

bool_t xdr_rgy_id_t(XDR *xdrs, rgy_id_t *id) { return code_fields(xdrs, id->first, id->second); }

bool_t xdr_rgy_svr_cursor_h_t(XDR *xdrs, rgy_svr_cursor_h_t *cursor) { return code_fields(xdrs, *cursor); }

bool_t xdr_rgy_svr_entry_t(XDR *xdrs, rgy_svr_entry_t *entry) {
  return code_fields(xdrs, entry->handle, string_field(entry->text, RGY_MAX_TEXT));
}

bool_t xdr_rgy_db_info_t(XDR *xdrs, rgy_db_info_t *info) {
  return code_fields(xdrs, info->first, string_field(info->name, RGY_MAX_DB_NAME), info->uuid1, info->uuid2,
                     info->last);
}

bool_t xdr_kesp_registry_get_req_t(XDR *xdrs, kesp_registry_get_req_t *request) {
  return code_walk_request(xdrs, request, request->max);
}

bool_t xdr_kesp_registry_findbystring_req_t(XDR *xdrs, kesp_registry_findbystring_req_t *request) {
  return code_walk_request(xdrs, request, request->max, string_field(request->item, RGY_MAX_KEY),
                           string_field(request->value, RGY_MAX_VALUE));
}

bool_t xdr_kesp_registry_findbyuuid_req_t(XDR *xdrs, kesp_registry_findbyuuid_req_t *request) {
  return code_walk_request(xdrs, request, request->max, string_field(request->item, RGY_MAX_KEY), request->uuid);
}

bool_t xdr_kesp_registry_findbyattr_req_t(XDR *xdrs, kesp_registry_findbyattr_req_t *request) {
  return code_walk_request(xdrs, request, request->max, string_field(request->item, RGY_MAX_KEY),
                           string_field(request->value, RGY_MAX_VALUE), string_field(request->value2, RGY_MAX_VALUE));
}

bool_t xdr_kesp_registry_get_pattern_req_t(XDR *xdrs, kesp_registry_get_pattern_req_t *request) {
  return code_walk_request(xdrs, request,
                           standard_array(request->patterns, request->npatterns, code_item<char *, xdr_pattern>),
                           repeated(request->npatterns), request->max);
}

bool_t xdr_kesp_registry_get_reply_t(XDR *xdrs, kesp_registry_get_reply_t *reply) {
  return code_reply(xdrs, reply->hdr, reply->form, reply->id, reply->cursor,
                    [reply](XDR *stream) { return code_entries(stream, reply); });
}

bool_t xdr_kesp_registry_get_id_req_t(XDR *xdrs, kesp_registry_get_id_req_t *request) {
  return code_database_request(xdrs, request);
}

bool_t xdr_kesp_registry_get_id_reply_t(XDR *xdrs, kesp_registry_get_id_reply_t *reply) {
  return code_reply(xdrs, reply->hdr, reply->word, reply->id);
}

bool_t xdr_kesp_registry_add_req_t(XDR *xdrs, kesp_registry_add_req_t *request) {
  return code_database_request(xdrs, request, request->id, string_field(request->text, RGY_MAX_TEXT));
}

bool_t xdr_kesp_registry_add_reply_t(XDR *xdrs, kesp_registry_add_reply_t *reply) {
  return code_fields(xdrs, reply->hdr);
}

bool_t xdr_kesp_registry_remove_req_t(XDR *xdrs, kesp_registry_remove_req_t *request) {
  return code_database_request(xdrs, request, request->id, request->svr_handle);
}

bool_t xdr_kesp_registry_remove_reply_t(XDR *xdrs, kesp_registry_remove_reply_t *reply) {
  return code_fields(xdrs, reply->hdr);
}

bool_t xdr_kesp_registry_chk_access_req_t(XDR *xdrs, kesp_registry_chk_access_req_t *request) {
  return code_database_request(xdrs, request, request->euid, string_field(request->password, RGY_MAX_PASSWORD));
}

bool_t xdr_kesp_registry_chk_access_reply_t(XDR *xdrs, kesp_registry_chk_access_reply_t *reply) {
  return code_fields(xdrs, reply->hdr);
}

bool_t xdr_kesp_registry_get_dtm_req_t(XDR *xdrs, kesp_registry_get_dtm_req_t *request) {
  return code_database_request(xdrs, request);
}

bool_t xdr_kesp_registry_get_dtm_reply_t(XDR *xdrs, kesp_registry_get_dtm_reply_t *reply) {
  return code_reply(xdrs, reply->hdr, reply->word, reply->dtm.id, reply->dtm.third, reply->dtm.fourth);
}

bool_t xdr_kesp_registry_get_db_req_t(XDR *xdrs, kesp_registry_get_db_req_t *request) {
  return code_fields(xdrs, request->hdr, request->rgy_word, request->word);
}

bool_t xdr_kesp_registry_get_db_reply_t(XDR *xdrs, kesp_registry_get_db_reply_t *reply) {
  return code_reply(xdrs, reply->hdr, reply->word, standard_array(reply->dbs, reply->count, code_item<rgy_db_info_t>));
}

bool_t xdr_kesp_registry_clnt_conf_req_t(XDR *xdrs, kesp_registry_clnt_conf_req_t *request) {
  return code_fields(xdrs, request->hdr, request->word1, request->word2,
                     string_field(request->text, RGY_MAX_HOST_LIST));
}

bool_t xdr_kesp_registry_clnt_conf_reply_t(XDR *xdrs, kesp_registry_clnt_conf_reply_t *reply) {
  return code_fields(xdrs, reply->hdr);
}

bool_t xdr_kesp_registry_svr_conf_req_t(XDR *xdrs, kesp_registry_svr_conf_req_t *request) {
  return code_fields(xdrs, request->hdr, request->rgy_word, request->op,
                     string_field(request->type_name, RGY_MAX_TYPE_NAME));
}

bool_t xdr_kesp_registry_svr_conf_reply_t(XDR *xdrs, kesp_registry_svr_conf_reply_t *reply) {
  return code_fields(xdrs, reply->hdr);
}

bool_t xdr_kesp_registry_get_backup_req_t(XDR *xdrs, kesp_registry_get_backup_req_t *request) {
  return code_fields(xdrs, request->hdr, request->rgy_word);
}

bool_t xdr_kesp_registry_get_backup_reply_t(XDR *xdrs, kesp_registry_get_backup_reply_t *reply) {
  return code_reply(xdrs, reply->hdr, string_field(reply->backup, RGY_MAX_HOST_LIST));
}

bool_t xdr_kesp_registry_set_backup_req_t(XDR *xdrs, kesp_registry_set_backup_req_t *request) {
  return code_fields(xdrs, request->hdr, request->rgy_word, string_field(request->backup, RGY_MAX_HOST_LIST));
}

bool_t xdr_kesp_registry_set_backup_reply_t(XDR *xdrs, kesp_registry_set_backup_reply_t *reply) {
  return code_fields(xdrs, reply->hdr);
}
