#include <rpc/rpc.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>

#include "lib/kesp/wire.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

// The systems' own family constants differ, so the wire has its own.
constexpr int32_t kWireIpv4 = 1;
constexpr int32_t kWireIpv6 = 2;

template <class Reply, class Location>
bool code_find_reply(XDR *xdrs, Reply &reply, Location &location) {
  if (!code_reply(xdrs, reply.hdr, reply.time_word)) return false;
  return reply.hdr.status != 0 || reply.time_word != 0 ||
         code_fields(xdrs, reply.uuid, path_field(reply.path), location);
}

}  // namespace

bool_t xdr_kesp_rpc_trait_t(XDR *xdrs, kesp_rpc_trait_t *trait) {
  return code_fields(xdrs, trait->prog, trait->vers, trait->third);
}

bool_t xdr_kesp_protocol_in_t(XDR *xdrs, kesp_protocol_in_t *protocol) { return code_fields(xdrs, *protocol); }

bool_t xdr_kesp_sockaddr_in_t(XDR *xdrs, kesp_sockaddr_in_t *address) { return code_fields(xdrs, *address); }

bool_t xdr_kesp_server_port_t(XDR *xdrs, kesp_server_port_t *port) {
  if (xdrs->x_op == XDR_FREE) return TRUE;
  int32_t family = 0;
  if (xdrs->x_op == XDR_ENCODE) {
    if (port->family != AF_INET && port->family != AF_INET6) return FALSE;
    family = port->family == AF_INET ? kWireIpv4 : kWireIpv6;
  }
  if (!code_fields(xdrs, family) || (family != kWireIpv4 && family != kWireIpv6)) return FALSE;
  if (xdrs->x_op == XDR_DECODE) port->family = family == kWireIpv4 ? AF_INET : AF_INET6;
  return code_fields(xdrs, port->port);
}

bool_t xdr_kesp_server_port_list_t(XDR *xdrs, kesp_server_port_list_t *list) {
  if (xdrs->x_op == XDR_DECODE) *list = {};
  if (!code_fields(xdrs, list->count)) return FALSE;
  return std::ranges::all_of(used_ports(*list), [xdrs](kesp_server_port_t &port) { return code_field(xdrs, port); });
}

bool_t xdr_kesp_find_server_req_t(XDR *xdrs, kesp_find_server_req_t *request) {
  return code_fields(xdrs, request->hdr, request->trait, request->uuid, path_field(request->path));
}

bool_t xdr_kesp_find_server_reply_t(XDR *xdrs, kesp_find_server_reply_t *reply) {
  return code_find_reply(xdrs, *reply, reply->ports);
}

bool_t xdr_kesp_find_server_v70_reply_t(XDR *xdrs, kesp_find_server_v70_reply_t *reply) {
  return code_find_reply(xdrs, *reply, reply->addr);
}
