#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <span>

#include "imsg.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "ks_rpc.h"
#include "lib/kesp/client/kesp_clnt/broker.h"
#include "lib/kesp/client/kesp_clnt/module.h"
#include "lib/kesp/client/kesp_clnt/sockets.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "tbs_uuid.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

// How the attempt on one address ended. The text, if any, is worth a warning when a later address works.
struct Attempt {
  kesp_status_t status = TBS_ST_OK;
  char text[256] = "";
};

Attempt creation_failed(const char *creator) {
  const kesp_status_t system_status = tbs_errno2status(errno);
  const ks_rpc_createerr_t failure = ks_rpc_get_createerr();
  const bool refused =
      failure.status == RPC_SYSTEMERROR && (failure.error == ECONNRESET || failure.error == ECONNREFUSED);
  Attempt attempt{refused || system_status == TBS_ST_OK ? TBS_ST_FAILED : system_status};
  copy_text(attempt.text, ks_clnt_spcreateerror(creator));
  return attempt;
}

void trace_tcp_client(const kesp_server_conn_t &connection) {
  if (!tracing(kKespSubsystem, 2)) return;
  ks_sockaddr_storage_t local{};
  ks_sockaddr_storage_t remote{};
  socklen_t size = sizeof remote;
  read_local_address(connection.fd, local, false);
  getpeername(connection.fd, &remote.sa, &size);
  char local_text[256];
  char remote_text[256];
  print(IMSG_TRACE, "kesp_tcp clnt %p socket %d local %s remote %s\n", static_cast<void *>(connection.clnt),
        connection.fd, sysutl_sockaddr_to_str(&local.sa, sizeof local_text, local_text),
        sysutl_sockaddr_to_str(&remote.sa, sizeof remote_text, remote_text));
}

Attempt kesp_connect_to_server_tcp(const kesp_rpc_trait_t &trait, const sockaddr &server,
                                   kesp_server_conn_t &connection) {
  int fd = -1;
  connection.clnt = ks_clnttcp_create_sockaddr(&server, trait.prog, trait.vers, &fd, 0, 0);
  if (connection.clnt == nullptr) return creation_failed("ks_clnttcp_create");
  connection.fd = fd;
  trace_tcp_client(connection);
  return {};
}

Attempt kesp_connect_to_server_udp(const kesp_rpc_trait_t &trait, const sockaddr &server,
                                   kesp_server_conn_t &connection) {
  kesp_sock_desc_t bound{};
  if (kesp_alloc_one_socket(server.sa_family, SOCK_DGRAM, trait.prog, true, true, &bound) != TBS_ST_OK)
    return {TBS_ST_FAILED};
  Descriptor fd(bound.fd);
  connection.clnt = ks_clntudp_create_sockaddr(&server, trait.prog, trait.vers, {connection.retry_wait, 0}, &bound.fd);
  if (connection.clnt == nullptr) return creation_failed("ks_clntudp_create");
  clnt_control(connection.clnt, CLSET_FD_CLOSE, nullptr);
  connection.fd = fd.release();
  return {};
}

kesp_status_t connect_to_first_address(const kesp_rpc_trait_t &trait, kesp_server_conn_t &connection) {
  kKespClnt.require(connection.server_addr.addr_count > 0, "handle->server_addr.addr_count > 0");
  const auto attempt = connection.use_tcp ? kesp_connect_to_server_tcp : kesp_connect_to_server_udp;
  Attempt attempts[KESP_MAX_PORTS];
  for (uint32_t i = 0; i < connection.server_addr.addr_count; ++i) {
    attempts[i] = attempt(trait, connection.server_addr.addrs[i].sa, connection);
    if (attempts[i].status != TBS_ST_OK) continue;
    for (const Attempt &earlier : std::span(attempts, i)) {
      if (!is_empty(earlier.text)) print(IMSG_WARNING, "%s\n", earlier.text);
    }
    return TBS_ST_OK;
  }
  return attempts[0].status;
}

}  // namespace

kesp_status_t kesp_connect_to_server(const char *host, const kesp_rpc_trait_t *trait, kesp_server_conn_t *connection,
                                     const tbs_uuid_t *uuid, const char *path, const char *server_name) {
  if (!all_given(trait, connection, uuid, server_name)) return TBS_ST_INVALID;
  const Lock lock(kesp_call_lock);
  const DeferFaults defer;
  connection->fd = -1;
  connection->clnt = nullptr;

  const BrokerRef broker(host);
  if (!broker) {
    report_error(KespMsg::kNoBroker, host);
    return TBS_ST_NOT_FOUND;
  }
  if (const kesp_status_t status =
          kesp_find_server(broker.get(), trait, uuid, or_empty(path), &connection->server_addr)) {
    char uuid_text[TBS_UUID_STR_SIZE];
    report_error(KespMsg::kServerNotFound, server_name, tbs_uuid_to_str(uuid, uuid_text), path, host);
    return status;
  }
  const kesp_status_t status = connect_to_first_address(*trait, *connection);
  if (status != TBS_ST_OK) report_error(KespMsg::kNoConnection, server_name, host);
  return status;
}
