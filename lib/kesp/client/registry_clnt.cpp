#include "registry_clnt.h"

#include <rpc/rpc.h>
#include <string.h>

#include <cstdint>
#include <cstring>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/registry_records.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry_xdr.h"
#include "stg.h"
#include "tbs_status.h"
#include "tbs_uuid.h"

using namespace dorvik;

namespace {

// A reply for which the caller has only so much room. A longer one fails like any reply that cannot be decoded:
// cutting it would skip records.
template <class Record>
struct Bounded : Record {
  int32_t room;

  static bool_t code(XDR *xdrs, Bounded *reply) {
    return Wire<Record>::routine(xdrs, reply) && (xdrs->x_op == XDR_FREE || reply->count <= reply->room);
  }
};

// A request that notes where the RPC client keeps its encoded form, so that the password can be wiped from there.
struct SecretRequest : kesp_registry_chk_access_req_t {
  char *begin;
  char *end;

  static bool_t code(XDR *xdrs, SecretRequest *request) {
    request->begin = reinterpret_cast<char *>(XDR_INLINE(xdrs, 0));
    const bool_t coded = xdr_kesp_registry_chk_access_req_t(xdrs, request);
    request->end = reinterpret_cast<char *>(XDR_INLINE(xdrs, 0));
    return coded;
  }

  void wipe() const {
    if (begin != nullptr && end > begin) explicit_bzero(begin, static_cast<size_t>(end - begin));
  }
};

}  // namespace

namespace dorvik {
DORVIK_WIRE_AS(SecretRequest, SecretRequest::code);
}  // namespace dorvik

namespace {

// One exchange. `take` copies the results out of a reply with status 0 and returns the operation's status.
template <class Record, class Request, class Take>
kesp_status_t ask(kesp_handle_t *handle, rpcproc_t procedure, const char *operation, Request request, Take take) {
  const Lock lock(kesp_call_lock);
  Reply<Record> reply;
  if (const kesp_status_t status = BrokerRef(handle).call(procedure, operation, request, reply)) return status;
  return take(*reply);
}

// Unlike a server's own reports, a registry request has no local broker to fall back on.
template <class Request>
kesp_status_t tell(kesp_handle_t *handle, rpcproc_t procedure, const char *operation, const Request &request) {
  return handle != nullptr ? tell_broker(handle, procedure, operation, request) : TBS_ST_INVALID;
}

// The arguments that all five fetch operations have.
struct Fetch {
  kesp_handle_t *handle;
  rgy_db_num_t db;
  int32_t word;
  const char *region;
  rgy_id_t *id;
  rgy_svr_cursor_h_t *cursor;
  int32_t max;
  rgy_svr_entry_t *elist;
  int32_t *count;

  // `request` comes with the fields that are its own.
  template <class Request>
  kesp_status_t send(rpcproc_t procedure, const char *operation, Request request) const {
    // No reply fits a negative room: such a request could only fail, after it had been sent.
    if (!all_given(handle, id, cursor, elist, count) || max < 0) return TBS_ST_INVALID;
    request.db = db;
    request.rgy_word = word;
    request.id = *id;
    request.region = for_encoding(or_empty(region));
    request.cursor = *cursor;
    request.max = max;

    const Lock lock(kesp_call_lock);
    kesp_clnt_list_register(handle);
    const BrokerRef broker(handle);
    Reply<Bounded<kesp_registry_get_reply_t>> reply(Bounded<kesp_registry_get_reply_t>::code);
    reply->room = max;
    if (const clnt_stat failure = broker.send(procedure, request, reply)) {
      // Patterns are the one procedure that an older broker may lack; its callers fall back on a plain walk.
      const bool too_old = procedure == KESP_PROC_RGY_GET_PATTERN && failure == RPC_PROCUNAVAIL;
      return too_old ? TBS_ST_MISMATCH : broker.call_failed(operation);
    }
    return reply.status() == TBS_ST_OK ? take(*reply) : reply.status();
  }

  kesp_status_t take(const kesp_registry_get_reply_t &reply) const {
    *id = reply.id;
    *cursor = reply.cursor;
    *count = reply.count;
    for (int32_t i = 0; i < reply.count; ++i) {
      elist[i] = {reply.entries[i].handle, stg_strdup(reply.entries[i].text)};
      if (elist[i].text == nullptr) return TBS_ST_NO_STORAGE;
    }
    return TBS_ST_OK;
  }
};

}  // namespace

kesp_status_t kesp_rgy_get_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region, rgy_id_t *id,
                                 rgy_svr_cursor_h_t *cursor, int32_t max, rgy_svr_entry_t *elist, int32_t *count) {
  const Fetch fetch{handle, db, word, region, id, cursor, max, elist, count};
  return fetch.send(KESP_PROC_RGY_GET, "kesp_rgy_get_entry", kesp_registry_get_req_t{});
}

kesp_status_t kesp_rgy_findbystring_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region,
                                          const char *item, const char *value, rgy_id_t *id, rgy_svr_cursor_h_t *cursor,
                                          int32_t max, rgy_svr_entry_t *elist, int32_t *count) {
  if (!all_given(item, value)) return TBS_ST_INVALID;
  const Fetch fetch{handle, db, word, region, id, cursor, max, elist, count};
  return fetch.send(KESP_PROC_RGY_FINDBYSTRING, "kesp_rgy_findbystring_entry",
                    kesp_registry_findbystring_req_t{.item = for_encoding(item), .value = for_encoding(value)});
}

kesp_status_t kesp_rgy_findbyuuid_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region,
                                        const char *item, const tbs_uuid_t *uuid, rgy_id_t *id,
                                        rgy_svr_cursor_h_t *cursor, int32_t max, rgy_svr_entry_t *elist,
                                        int32_t *count) {
  if (!all_given(item, uuid)) return TBS_ST_INVALID;
  const Fetch fetch{handle, db, word, region, id, cursor, max, elist, count};
  return fetch.send(KESP_PROC_RGY_FINDBYUUID, "kesp_rgy_findbyuuid_entry",
                    kesp_registry_findbyuuid_req_t{.item = for_encoding(item), .uuid = *uuid});
}

kesp_status_t kesp_rgy_findbyattr_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region,
                                        const char *item, const char *value, const char *value2, rgy_id_t *id,
                                        rgy_svr_cursor_h_t *cursor, int32_t max, rgy_svr_entry_t *elist,
                                        int32_t *count) {
  if (!all_given(item, value, value2)) return TBS_ST_INVALID;
  const Fetch fetch{handle, db, word, region, id, cursor, max, elist, count};
  return fetch.send(KESP_PROC_RGY_FINDBYATTR, "kesp_rgy_findbyattr_entry",
                    kesp_registry_findbyattr_req_t{
                        .item = for_encoding(item), .value = for_encoding(value), .value2 = for_encoding(value2)});
}

kesp_status_t kesp_rgy_get_pattern_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region,
                                         rgy_id_t *id, rgy_svr_cursor_h_t *cursor, const char *const *patterns,
                                         int32_t npatterns, int32_t max, rgy_svr_entry_t *elist, int32_t *count) {
  if (!is_text_list(patterns, npatterns)) return TBS_ST_INVALID;
  const Fetch fetch{handle, db, word, region, id, cursor, max, elist, count};
  return fetch.send(KESP_PROC_RGY_GET_PATTERN, "kesp_rgy_get_pattern_entry",
                    kesp_registry_get_pattern_req_t{.patterns = const_cast<char **>(patterns), .npatterns = npatterns});
}

kesp_status_t kesp_rgy_get_id(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, rgy_id_t *id) {
  if (!all_given(handle, id)) return TBS_ST_INVALID;
  const kesp_registry_get_id_req_t request{.db = db, .rgy_word = word};
  return ask<kesp_registry_get_id_reply_t>(handle, KESP_PROC_RGY_GET_ID, "kesp_rgy_get_id", request,
                                           [id](const auto &reply) {
                                             *id = reply.id;
                                             return TBS_ST_OK;
                                           });
}

kesp_status_t kesp_rgy_add_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const rgy_id_t *id,
                                 const char *text) {
  if (!all_given(id, text)) return TBS_ST_INVALID;
  const kesp_registry_add_req_t request{.db = db, .rgy_word = word, .id = *id, .text = for_encoding(text)};
  return tell(handle, KESP_PROC_RGY_ADD, "kesp_rgy_add_entry", request);
}

kesp_status_t kesp_rgy_remove_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const rgy_id_t *id,
                                    const uint32_t *svr_handle) {
  if (!all_given(id, svr_handle)) return TBS_ST_INVALID;
  const kesp_registry_remove_req_t request{.db = db, .rgy_word = word, .id = *id, .svr_handle = *svr_handle};
  return tell(handle, KESP_PROC_RGY_REMOVE, "kesp_rgy_remove_entry", request);
}

kesp_status_t kesp_rgy_chk_access(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, int32_t euid,
                                  const char *password) {
  if (!all_given(handle, password)) return TBS_ST_INVALID;
  const Lock lock(kesp_call_lock);
  SecretRequest request{{.db = db, .rgy_word = word, .euid = euid, .password = for_encoding(password)}};
  const ScopeExit wipe([&request] { request.wipe(); });
  Reply<kesp_registry_chk_access_reply_t> reply;
  return BrokerRef(handle).call(KESP_PROC_RGY_CHK_ACCESS, "kesp_rgy_chk_access", request, reply);
}

kesp_status_t kesp_rgy_get_dtm(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, rgy_id_t *id, tbs_uuid_t *third,
                               tbs_uuid_t *fourth) {
  if (!all_given(handle, id, third, fourth)) return TBS_ST_INVALID;
  const kesp_registry_get_dtm_req_t request{.db = db, .rgy_word = word};
  return ask<kesp_registry_get_dtm_reply_t>(handle, KESP_PROC_RGY_GET_DTM, "kesp_rgy_get_dtm", request,
                                            [=](const auto &reply) {
                                              *id = reply.dtm.id;
                                              *third = reply.dtm.third;
                                              *fourth = reply.dtm.fourth;
                                              return TBS_ST_OK;
                                            });
}

kesp_status_t kesp_rgy_get_db_list(kesp_handle_t *handle, int32_t word, int32_t number,
                                   rgy_db_info_t dbs[RGY_MAX_DB_INFOS], int32_t *count) {
  if (!all_given(handle, dbs, count)) return TBS_ST_INVALID;
  const Lock lock(kesp_call_lock);
  kesp_registry_get_db_req_t request{.rgy_word = word, .word = number};
  Reply<Bounded<kesp_registry_get_db_reply_t>> reply(Bounded<kesp_registry_get_db_reply_t>::code);
  reply->room = RGY_MAX_DB_INFOS;
  if (const kesp_status_t status =
          BrokerRef(handle).call(KESP_PROC_RGY_GET_DB_LIST, "kesp_rgy_get_db_list", request, reply))
    return status;
  *count = reply->count;
  for (int32_t i = 0; i < reply->count; ++i) {
    dbs[i] = reply->dbs[i];
    dbs[i].name = stg_strdup(reply->dbs[i].name);
  }
  return TBS_ST_OK;
}

kesp_status_t kesp_rgy_clnt_conf_change(kesp_handle_t *handle, int32_t word1, int32_t word2, const char *text) {
  if (text == nullptr) return TBS_ST_INVALID;
  const kesp_registry_clnt_conf_req_t request{.word1 = word1, .word2 = word2, .text = for_encoding(text)};
  return tell(handle, KESP_PROC_RGY_CLNT_CONF, "kesp_rgy_clnt_conf_change", request);
}

kesp_status_t kesp_rgy_svr_conf_change(kesp_handle_t *handle, int32_t word, int32_t op, const char *type_name) {
  if (type_name == nullptr) return TBS_ST_INVALID;
  const kesp_registry_svr_conf_req_t request{.rgy_word = word, .op = op, .type_name = for_encoding(type_name)};
  return tell(handle, KESP_PROC_RGY_SVR_CONF, "kesp_rgy_svr_conf_change", request);
}

kesp_status_t kesp_rgy_get_backup(kesp_handle_t *handle, int32_t word, char **backup) {
  if (!all_given(handle, backup)) return TBS_ST_INVALID;
  const kesp_registry_get_backup_req_t request{.rgy_word = word};
  return ask<kesp_registry_get_backup_reply_t>(handle, KESP_PROC_RGY_GET_BACKUP, "kesp_rgy_get_backup", request,
                                               [backup](const auto &reply) {
                                                 // Full size, because the caller may pass it back as its buffer.
                                                 if (*backup == nullptr)
                                                   *backup = static_cast<char *>(stg_malloc(RGY_BACKUP_SIZE));
                                                 if (*backup == nullptr) return TBS_ST_NO_STORAGE;
                                                 copy_text(*backup, RGY_BACKUP_SIZE, reply.backup);
                                                 return TBS_ST_OK;
                                               });
}

kesp_status_t kesp_rgy_set_backup(kesp_handle_t *handle, int32_t word, const char *backup) {
  if (backup == nullptr) return TBS_ST_INVALID;
  const kesp_registry_set_backup_req_t request{.rgy_word = word, .backup = for_encoding(backup)};
  return tell(handle, KESP_PROC_RGY_SET_BACKUP, "kesp_rgy_set_backup", request);
}
