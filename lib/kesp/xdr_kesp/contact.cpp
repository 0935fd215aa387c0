#include <rpc/rpc.h>

#include "lib/kesp/wire.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "xdr_kesp.h"

using namespace dorvik;

bool_t xdr_kesp_hdr_req_t(XDR *xdrs, kesp_hdr_req_t *hdr) { return code_fields(xdrs, hdr->uniquifier, hdr->seq); }

bool_t xdr_kesp_hdr_reply_t(XDR *xdrs, kesp_hdr_reply_t *hdr) { return code_fields(xdrs, hdr->hdr_word, hdr->status); }

bool_t xdr_kesp_null_req_t(XDR *xdrs, kesp_null_req_t *request) { return code_fields(xdrs, request->hdr); }

bool_t xdr_kesp_null_reply_t(XDR *xdrs, kesp_null_reply_t *reply) { return code_fields(xdrs, reply->hdr); }

bool_t xdr_kesp_contact_req_t(XDR *xdrs, kesp_contact_req_t *request) {
  return code_fields(xdrs, request->hdr, request->version);
}

bool_t xdr_kesp_contact_reply_t(XDR *xdrs, kesp_contact_reply_t *reply) {
  // An older broker refuses our version but still names its own, so the body travels whatever the status.
  return code_fields(xdrs, reply->hdr, reply->version);
}
