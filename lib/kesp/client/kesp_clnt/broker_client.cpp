#include "lib/kesp/client/kesp_clnt/broker_client.h"

#include <rpc/rpc.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "imsg.h"
#include "kesp_clnt.h"
#include "ks_rpc.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/client/kesp_clnt/module.h"
#include "lib/kesp/client/kesp_clnt/ports.h"
#include "lib/kesp/client/kesp_clnt/sockets.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

namespace dorvik {
namespace {

constexpr timeval kRetransmissionWait{3, 0};

// A bound socket, and the broker's address of the same family.
struct Route {
  Descriptor socket;
  const sockaddr *broker = nullptr;
};

bool trace_local_port(int fd) {
  if (!tracing(kKespSubsystem, 4)) return true;
  ks_sockaddr_storage_t local{};
  if (!read_local_address(fd, local, true)) return false;
  print(IMSG_TRACE, "handle port allocated was %d\n", sysutl_sockaddr_get_port(&local.sa));
  return true;
}

// Takes the first address for which a socket can be bound, within the port range of `program` if it has one.
Route open_route(const kesp_server_addr_t &addresses, int type, uint32_t program) {
  for (const ks_sockaddr_storage_t &address : used_addresses(addresses)) {
    kesp_sock_desc_t made{};
    if (kesp_alloc_one_socket(address.sa.sa_family, type, program, true, true, &made) != TBS_ST_OK) continue;
    Route route{Descriptor(made.fd), &address.sa};
    return trace_local_port(made.fd) ? std::move(route) : Route{};
  }
  return {};
}

CLIENT *open_udp(const Route &route) {
  const int fd = route.socket.get();
  CLIENT *client =
      ks_clntudp_create_sockaddr(route.broker, KESP_PROGRAM, KESP_PROGRAM_VERSION, kRetransmissionWait, &fd);
  if (client == nullptr) ks_clnt_pcreateerror("rpcudp_create");
  return client;
}

CLIENT *open_tcp(const kesp_cached_handle_t &shared, Route &route) {
  // The first socket only showed which address family works here.
  route.socket.reset();
  int fd = -1;
  CLIENT *client = nullptr;
  if (const auto range = port_range_of(shared.generic_prog); range && range->strict) {
    route = open_route(shared.server_addr, SOCK_STREAM, shared.generic_prog);
    if (!route.socket || route.broker == nullptr) return nullptr;
    fd = route.socket.get();
    if (connect(fd, route.broker, sysutl_sockaddr_size(route.broker)) != 0) {
      report_error(KespMsg::kConnectFailed, imsg_strerror(errno));
      return nullptr;
    }
    client = ks_clnttcp_create_sockaddr(route.broker, KESP_PROGRAM, KESP_PROGRAM_VERSION, &fd, 0, 0);
  } else {
    client = sysutl_clnttcp_create_ext(route.broker, KESP_PROGRAM, KESP_PROGRAM_VERSION, &fd, 0, 0);
    if (client != nullptr) route.socket.reset(fd);
  }

  if (client == nullptr) {
    ks_clnt_pcreateerror("rpctcp_create");
  } else {
    clnt_control(client, CLSET_FD_CLOSE, nullptr);
  }
  return client;
}

}  // namespace

bool open_broker_client(kesp_cached_handle_t &shared) {
  if (shared.protocol != KESP_PROTO_UDP && shared.protocol != KESP_PROTO_TCP) kKespClnt.panic();
  shared.uniquifier = sysutl_sock_port_uniquifier();
  shared.last_contact = 0;
  shared.seq = 0;

  const bool udp = shared.protocol == KESP_PROTO_UDP;
  Route route = open_route(shared.server_addr, udp ? SOCK_DGRAM : SOCK_STREAM, KESP_PROGRAM);
  if (!route.socket) return false;
  shared.clnt = udp ? open_udp(route) : open_tcp(shared, route);
  if (shared.clnt == nullptr) return false;
  shared.fd = route.socket.release();
  sysutl_set_cloexec_file(shared.fd, 1);
  return true;
}

}  // namespace dorvik
