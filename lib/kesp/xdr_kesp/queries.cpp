#include <rpc/rpc.h>

#include "clnt_timezone.h"
#include "lib/kesp/wire.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "xdr_base.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

bool xdr_kesp_sched_params_t(XDR *xdrs, kesp_sched_params_t *params) {
  return code_fields(xdrs, params->param1, params->param2);
}

}  // namespace

bool_t xdr_kesp_sched_info_req_t(XDR *xdrs, kesp_sched_info_req_t *request) {
  return code_fields(xdrs, request->hdr, request->pid, request->uuid) &&
         xdr_kesp_sched_params_t(xdrs, &request->params);
}

bool_t xdr_kesp_get_local_path_req_t(XDR *xdrs, kesp_get_local_path_req_t *request) {
  return code_fields(xdrs, request->hdr, path_field(request->path), request->param);
}

bool_t xdr_kesp_get_local_path_reply_t(XDR *xdrs, kesp_get_local_path_reply_t *reply) {
  return code_reply(xdrs, reply->hdr, path_field(reply->path));
}

bool_t xdr_clnt_tz_date_t(XDR *xdrs, clnt_tz_date_t *date) {
  return code_fields(xdrs, date->year, date->month, date->day, date->weekday, date->hour, date->minute, date->second);
}

bool_t xdr_clnt_tz_info_t(XDR *xdrs, clnt_tz_info_t *info) {
  return code_fields(xdrs, info->version) && xdr_ks_uint32_t(xdrs, &info->flags) &&
         code_fields(xdrs, info->offset, info->bias, buffer_field(info->st_name), buffer_field(info->dt_name),
                     info->st_trans, info->dt_trans);
}

bool_t xdr_kesp_tz_info_req_t(XDR *xdrs, kesp_tz_info_req_t *request) {
  return code_fields(xdrs, request->hdr, request->year);
}

bool_t xdr_kesp_tz_info_reply_t(XDR *xdrs, kesp_tz_info_reply_t *reply) {
  return code_reply(xdrs, reply->hdr, reply->info);
}

bool_t xdr_clnt_toggle_server_restart_t(XDR *xdrs, clnt_toggle_server_restart_t *value) {
  return code_fields(xdrs, *value);
}

bool_t xdr_kesp_toggle_server_restart_req_t(XDR *xdrs, kesp_toggle_server_restart_req_t *request) {
  return code_fields(xdrs, request->hdr, request->value, string_field(request->server, KESP_MAX_SERVER_NAME));
}

bool_t xdr_kesp_toggle_server_restart_reply_t(XDR *xdrs, kesp_toggle_server_restart_reply_t *reply) {
  return code_reply(xdrs, reply->hdr, reply->result);
}
