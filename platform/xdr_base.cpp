#include "xdr_base.h"

#include <netinet/in.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/common/xdr_heap.h"
#include "sysutl.h"
#include "tbs_uuid.h"
#include "xdr_ez.h"

using namespace dorvik;

namespace {

// The systems' own family constants differ, so the wire has its own.
enum WireFamily : u_int { kNoFamily = 0, kIpv4 = 1, kIpv6 = 2 };

// Codes the family and port words that both address forms begin with.
bool code_family_and_port(XDR *xdrs, sa_family_t &family, in_port_t &network_port, WireFamily highest) {
  u_int wire_family = kNoFamily;
  u_int port = 0;
  if (xdrs->x_op == XDR_ENCODE) {
    if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) return false;
    if (family != AF_UNSPEC) wire_family = family == AF_INET ? kIpv4 : kIpv6;
    port = ntohs(network_port);
  }
  if (!xdr_u_int(xdrs, &wire_family) || wire_family > highest || !xdr_u_int(xdrs, &port) || port > UINT16_MAX) {
    return false;
  }
  if (xdrs->x_op == XDR_DECODE) {
    constexpr sa_family_t kFamilies[] = {AF_UNSPEC, AF_INET, AF_INET6};
    family = kFamilies[wire_family];
    network_port = htons(static_cast<uint16_t>(port));
  }
  return true;
}

template <class Bytes>
bool code_bytes(XDR *xdrs, Bytes &bytes) {
  return xdr_opaque(xdrs, reinterpret_cast<char *>(&bytes), sizeof bytes);
}

}  // namespace

bool_t xdr_time_t(XDR *xdrs, time_t *time) {
  int word = 0;
  if (xdrs->x_op == XDR_ENCODE) {
    if (!std::in_range<int32_t>(*time)) return FALSE;
    word = static_cast<int>(*time);
  }
  if (!xdr_int(xdrs, &word)) return FALSE;
  if (xdrs->x_op == XDR_DECODE) *time = word;
  return TRUE;
}

bool_t xdr_ks_uint32_t(XDR *xdrs, uint32_t *word) { return xdr_u_int(xdrs, word); }

bool_t xdr_tbs_uuid_t(XDR *xdrs, tbs_uuid_t *uuid) { return code_bytes(xdrs, uuid->bytes); }

bool_t xdr_ks_canon_pname_p_t(XDR *xdrs, ks_canon_pname_p_t *path) {
  char empty[] = "";
  if (xdrs->x_op == XDR_ENCODE && *path == nullptr) return code_buffer_string(xdrs, empty, sizeof empty);
  if (xdrs->x_op == XDR_DECODE && *path != nullptr) return code_buffer_string(xdrs, *path, KS_CANON_PNAME_SIZE);
  return code_heap_string(xdrs, *path, KS_CANON_PNAME_SIZE - 1);
}

bool_t xdr_string_pointer(XDR *xdrs, char **text, u_int max_length) { return xdr_ez_string8(xdrs, text, max_length); }

bool_t xdr_sockaddr_in(XDR *xdrs, sockaddr_in *address) {
  if (xdrs->x_op == XDR_DECODE) *address = {};
  return code_family_and_port(xdrs, address->sin_family, address->sin_port, kIpv4) &&
         code_bytes(xdrs, address->sin_addr);
}

bool_t xdr_ks_sockaddr_storage_t(XDR *xdrs, ks_sockaddr_storage_t *address) {
  if (xdrs->x_op == XDR_DECODE) *address = {};
  // The family and the port lie at the same place in both kinds of address.
  if (!code_family_and_port(xdrs, address->in6.sin6_family, address->in6.sin6_port, kIpv6)) return FALSE;
  if (address->sa.sa_family == AF_INET6) return code_bytes(xdrs, address->in6.sin6_addr);
  char unused[sizeof(in6_addr) - sizeof(in_addr)] = {};
  return code_bytes(xdrs, address->in4.sin_addr) && code_bytes(xdrs, unused);
}
