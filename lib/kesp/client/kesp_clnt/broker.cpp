#include "lib/kesp/client/kesp_clnt/broker.h"

#include <rpc/rpc.h>

#include <cstdint>
#include <cstdio>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "ks_rpc.h"
#include "lib/kesp/xdr_kesp/records.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

namespace dorvik {

kesp_status_t BrokerRef::call_failed(const char *operation) const {
  char text[256];
  std::snprintf(text, sizeof text, "%s call failed", operation);
  ks_clnt_perror(shared().clnt, text);
  return TBS_ST_RPC_FAILED;
}

kesp_status_t quiet_call_status(clnt_stat failure) {
  if (failure == RPC_TIMEDOUT) return TBS_ST_RPC_FAILED;
  return failure == RPC_PROCUNAVAIL ? TBS_ST_MISMATCH : TBS_ST_FAILED;
}

kesp_server_addr_t server_addresses(const kesp_server_addr_t &broker, const kesp_server_port_list_t &ports) {
  kesp_server_addr_t server{};
  for (const ks_sockaddr_storage_t &address : used_addresses(broker)) {
    const kesp_server_port_t *port = port_of_family(ports, address.sa.sa_family);
    if (port == nullptr) continue;
    ks_sockaddr_storage_t &slot = server.addrs[server.addr_count++];
    slot = address;
    sysutl_sockaddr_set_port(&slot.sa, static_cast<uint16_t>(port->port));
  }
  return server;
}

}  // namespace dorvik
