#include <rpc/rpc.h>

#include "lib/kesp/wire.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "xdr_kesp.h"

using namespace dorvik;

bool_t xdr_kesp_register_server_req_t(XDR *xdrs, kesp_register_server_req_t *request) {
  return code_fields(xdrs, request->hdr, request->trait, request->uuid, path_field(request->path), request->ports,
                     request->pid);
}

bool_t xdr_kesp_server_idle_req_t(XDR *xdrs, kesp_server_idle_req_t *request) {
  return code_fields(xdrs, request->hdr, request->pid, request->value);
}

bool_t xdr_kesp_server_busy_req_t(XDR *xdrs, kesp_server_busy_req_t *request) {
  return code_fields(xdrs, request->hdr, request->pid, request->uuid);
}

bool_t xdr_kesp_server_alternate_uuid_req_t(XDR *xdrs, kesp_server_alternate_uuid_req_t *request) {
  return xdr_kesp_server_busy_req_t(xdrs, request);
}
