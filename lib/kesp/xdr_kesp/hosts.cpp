#include <rpc/rpc.h>
#include <sys/types.h>

#include <algorithm>

#include "lib/kesp/wire.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "xdr_ez.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

constexpr u_int kMaxHostname = 255;

bool code_v70_address(XDR *xdrs, ks_sockaddr_storage_t &address) {
  kesp_sockaddr_in_t ipv4{};
  if (xdrs->x_op == XDR_ENCODE && sysutl_is_addr_v4mapped(&address.sa) &&
      sysutl_get_v4mapped_addr(&address.sa, &ipv4.sin_addr) != TBS_ST_OK) {
    return false;
  }
  if (!xdr_kesp_sockaddr_in_t(xdrs, &ipv4)) return false;
  if (xdrs->x_op == XDR_DECODE) sysutl_set_ipv4_as_ipv6mapped(&ipv4, &address);
  return true;
}

}  // namespace

bool_t xdr_clnt_hostinfo_t(XDR *xdrs, clnt_hostinfo_t *info) {
  return std::ranges::all_of(kHostinfoFields, [xdrs, info](auto field) {
    return code_fields(
        xdrs, nullable_string(info->*field, field == &clnt_hostinfo_t::hostname ? kMaxHostname : XDR_NO_LIMIT));
  });
}

bool_t xdr_clnt_entry_common_t(XDR *xdrs, clnt_entry_t *entry, u_int /*address_argument*/, int v70) {
  const bool address_coded =
      xdrs->x_op == XDR_FREE || (v70 ? code_v70_address(xdrs, entry->address) : code_fields(xdrs, entry->address));
  return address_coded && code_fields(xdrs, entry->hostinfo, entry->aux_time, entry->registry_time);
}

bool_t xdr_clnt_entry_t(XDR *xdrs, clnt_entry_t *entry) { return xdr_clnt_entry_common_t(xdrs, entry, 0, FALSE); }

bool_t xdr_clnt_entry_v70_t(XDR *xdrs, clnt_entry_v70_t *entry) {
  return xdr_clnt_entry_common_t(xdrs, entry, 0, TRUE);
}

bool_t xdr_kesp_hostinfo_req_t(XDR *xdrs, kesp_hostinfo_req_t *request) { return code_fields(xdrs, request->hdr); }

bool_t xdr_kesp_hostinfo_reply_t(XDR *xdrs, kesp_hostinfo_reply_t *reply) {
  return code_reply(xdrs, reply->hdr, reply->hostinfo);
}

bool_t xdr_kesp_clnt_list_get_req_t(XDR *xdrs, kesp_clnt_list_get_req_t *request) {
  return code_fields(xdrs, request->hdr, request->arg1, request->arg2, request->cursor);
}

bool_t xdr_kesp_clnt_list_get_reply_common_t(XDR *xdrs, kesp_clnt_list_get_reply_common_t *reply, int v70) {
  if (xdrs->x_op == XDR_FREE) return TRUE;
  const xdr_ez_item_proc_t code_entry = v70 ? code_item<clnt_entry_t, xdr_clnt_entry_v70_t> : code_item<clnt_entry_t>;
  return code_reply(xdrs, reply->hdr, reply->cursor, reply->value, reply->count,
                    ez_array(reply->entries, reply->count, code_entry));
}

bool_t xdr_kesp_clnt_list_get_reply_t(XDR *xdrs, kesp_clnt_list_get_reply_t *reply) {
  return xdr_kesp_clnt_list_get_reply_common_t(xdrs, reply, FALSE);
}

bool_t xdr_kesp_clnt_list_get_v70_reply_t(XDR *xdrs, kesp_clnt_list_get_v70_reply_t *reply) {
  return xdr_kesp_clnt_list_get_reply_common_t(xdrs, reply, TRUE);
}

bool_t xdr_kesp_clnt_list_lookup_req_t(XDR *xdrs, kesp_clnt_list_lookup_req_t *request) {
  return code_fields(xdrs, request->hdr, string_field(request->hostname, KESP_MAX_CLIENT_NAME));
}

bool_t xdr_kesp_clnt_list_lookup_reply_common_t(XDR *xdrs, kesp_clnt_list_lookup_reply_common_t *reply, int v70) {
  return code_reply(xdrs, reply->hdr,
                    [reply, v70](XDR *stream) { return xdr_clnt_entry_common_t(stream, &reply->entry, 0, v70); });
}

bool_t xdr_kesp_clnt_list_lookup_reply_t(XDR *xdrs, kesp_clnt_list_lookup_reply_t *reply) {
  return xdr_kesp_clnt_list_lookup_reply_common_t(xdrs, reply, FALSE);
}

bool_t xdr_kesp_clnt_list_lookup_v70_reply_t(XDR *xdrs, kesp_clnt_list_lookup_v70_reply_t *reply) {
  return xdr_kesp_clnt_list_lookup_reply_common_t(xdrs, reply, TRUE);
}

bool_t xdr_kesp_clnt_list_register_req_t(XDR *xdrs, kesp_clnt_list_register_req_t *request) {
  return code_fields(xdrs, request->hdr, request->hostinfo);
}

bool_t xdr_kesp_clnt_list_register_reply_t(XDR *xdrs, kesp_clnt_list_register_reply_t *reply) {
  return code_fields(xdrs, reply->hdr);
}

bool_t xdr_kesp_remote_build_hi_req_t(XDR *xdrs, kesp_remote_build_hi_req_t *request) {
  return code_fields(xdrs, request->hdr, string_field(request->name, KESP_MAX_CLIENT_NAME), request->uid, request->gid);
}

bool_t xdr_kesp_remote_build_hi_reply_t(XDR *xdrs, kesp_remote_build_hi_reply_t *reply) {
  return code_fields(xdrs, reply->hdr, reply->number1, reply->number2, reply->time, reply->number3,
                     string_field(reply->text1), string_field(reply->text2), string_field(reply->text3));
}
