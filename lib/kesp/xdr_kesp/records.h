// The routines of the broker's records, by type, and the rules that its replies share.
#pragma once
// A file that codes these records uses the routines below through templates, where nothing names them.
// IWYU pragma: always_keep

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "clnt_timezone.h"
#include "lib/kesp/wire.h"
#include "xdr_kesp.h"

namespace dorvik {

DORVIK_WIRE(kesp_hdr_req_t);
DORVIK_WIRE(kesp_hdr_reply_t);
DORVIK_WIRE(kesp_null_reply_t);
DORVIK_WIRE(kesp_contact_req_t);
DORVIK_WIRE(kesp_contact_reply_t);
DORVIK_WIRE(kesp_rpc_trait_t);
DORVIK_WIRE(kesp_server_port_t);
DORVIK_WIRE(kesp_server_port_list_t);
DORVIK_WIRE(kesp_find_server_req_t);
DORVIK_WIRE(kesp_find_server_reply_t);
DORVIK_WIRE(kesp_find_server_v70_reply_t);
DORVIK_WIRE(clnt_hostinfo_t);
DORVIK_WIRE(clnt_entry_t);
DORVIK_WIRE(kesp_hostinfo_req_t);
DORVIK_WIRE(kesp_hostinfo_reply_t);
DORVIK_WIRE(kesp_clnt_list_get_req_t);
DORVIK_WIRE(kesp_clnt_list_lookup_req_t);
DORVIK_WIRE(kesp_clnt_list_register_req_t);
DORVIK_WIRE(kesp_remote_build_hi_req_t);
DORVIK_WIRE(kesp_remote_build_hi_reply_t);
DORVIK_WIRE(kesp_register_server_req_t);
DORVIK_WIRE(kesp_server_idle_req_t);
DORVIK_WIRE(kesp_server_busy_req_t);
DORVIK_WIRE(kesp_list_servers_req_t);
DORVIK_WIRE(kesp_sched_info_req_t);
DORVIK_WIRE(kesp_get_local_path_req_t);
DORVIK_WIRE(kesp_get_local_path_reply_t);
DORVIK_WIRE(clnt_tz_date_t);
DORVIK_WIRE(clnt_tz_info_t);
DORVIK_WIRE(kesp_tz_info_req_t);
DORVIK_WIRE(kesp_tz_info_reply_t);
DORVIK_WIRE(kesp_toggle_server_restart_req_t);
DORVIK_WIRE(kesp_toggle_server_restart_reply_t);

// The body of a reply is coded only when its status, as written or as just read, is 0.
template <class... Fields>
bool code_reply(XDR *xdrs, kesp_hdr_reply_t &hdr, Fields &&...body) {
  return code_field(xdrs, hdr) && (hdr.status != 0 || code_fields(xdrs, body...));
}

// The entries of a port list that count: a peer may claim more than travel.
template <class PortList>
auto used_ports(PortList &list) {
  return std::span(list.ports, std::min<size_t>(list.count, KESP_MAX_PORTS));
}

// The first usable port of an address family; null when the list has none.
inline const kesp_server_port_t *port_of_family(const kesp_server_port_list_t &list, int family) {
  for (const kesp_server_port_t &port : used_ports(list)) {
    if (port.family == family && port.port <= UINT16_MAX) return &port;
  }
  return nullptr;
}

// The ten strings of a host record, in their order.
inline constexpr char *clnt_hostinfo_t::*kHostinfoFields[] = {
    &clnt_hostinfo_t::hostname,  &clnt_hostinfo_t::product, &clnt_hostinfo_t::version,       &clnt_hostinfo_t::osname,
    &clnt_hostinfo_t::osversion, &clnt_hostinfo_t::machine, &clnt_hostinfo_t::registry_host, &clnt_hostinfo_t::region,
    &clnt_hostinfo_t::aux_text,  &clnt_hostinfo_t::extra,
};

}  // namespace dorvik
