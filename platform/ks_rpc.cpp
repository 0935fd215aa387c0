#include "ks_rpc.h"

#include <netinet/tcp.h>
#include <rpc/rpc.h>
#include <signal.h>
#include <sys/poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <utility>

#include "imsg.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sysutl.h"

using namespace dorvik;

namespace {

using ClientOps = CLIENT::clnt_ops;

constexpr u_int kLargestDatagram = 65535;

// libtirpc shares one table of operations among its TCP clients. Ours is a copy with the call replaced.
constinit ClientOps quiet_tcp_ops{};
constinit decltype(ClientOps::cl_call) plain_tcp_call = nullptr;

bool sigpipe_pending() {
  sigset_t pending;
  return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

// libtirpc sends with write(), which raises SIGPIPE once the peer has gone. The signal is aimed at this thread, so it
// can be blocked for the call and taken off afterwards. One that was pending before is the program's and stays.
clnt_stat call_without_sigpipe(CLIENT *client, rpcproc_t procedure, xdrproc_t code_request, void *request,
                               xdrproc_t code_reply, void *reply, timeval timeout) {
  sigset_t sigpipe;
  sigemptyset(&sigpipe);
  sigaddset(&sigpipe, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &sigpipe, &previous);
  const bool was_pending = sigismember(&previous, SIGPIPE) == 1 && sigpipe_pending();

  const clnt_stat status = plain_tcp_call(client, procedure, code_request, request, code_reply, reply, timeout);

  const KeepErrno keep_errno;
  if (status != RPC_SUCCESS && !was_pending) {
    const timespec no_wait{};
    sigtimedwait(&sigpipe, nullptr, &no_wait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return status;
}

CLIENT *without_sigpipe(CLIENT *client) {
  if (client == nullptr) return nullptr;
  static ClientOps *const ops = [client] {
    quiet_tcp_ops = *client->cl_ops;
    plain_tcp_call = std::exchange(quiet_tcp_ops.cl_call, call_without_sigpipe);
    return &quiet_tcp_ops;
  }();
  client->cl_ops = ops;
  return client;
}

CLIENT *creation_failed(int error) {
  rpc_createerr.cf_stat = RPC_SYSTEMERROR;
  rpc_createerr.cf_error.re_errno = error;
  errno = error;
  return nullptr;
}

// libtirpc copies the address, and does not write to it.
netbuf as_netbuf(const sockaddr *address) {
  const socklen_t size = sysutl_sockaddr_size(address);
  return {.maxlen = size, .len = size, .buf = const_cast<sockaddr *>(address)};
}

// A connect that a signal interrupts goes on in the background. Returns 0 or the system error.
int connect_to(int fd, const sockaddr *server) {
  if (connect(fd, server, sysutl_sockaddr_size(server)) == 0) return 0;
  if (errno != EINTR) return errno;
  pollfd connecting{fd, POLLOUT, 0};
  while (poll(&connecting, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  int error = 0;
  socklen_t size = sizeof error;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 ? error : errno;
}

CLIENT *tcp_client_on(int fd, const sockaddr *server, rpcprog_t program, rpcvers_t version, u_int send_size,
                      u_int receive_size) {
  // A request is complete when it is written: waiting to fill a segment would only delay it.
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const netbuf address = as_netbuf(server);
  return without_sigpipe(clnt_vc_create(fd, &address, program, version, send_size, receive_size));
}

// clnt_create chooses small datagram buffers, so its client only serves to learn the server's address.
CLIENT *with_full_size_datagrams(CLIENT *found, rpcprog_t program, rpcvers_t version) {
  if (found == nullptr) return nullptr;
  const ScopeExit destroy([found] { clnt_destroy(found); });
  int fd = -1;
  netbuf address{};
  clnt_control(found, CLGET_FD, &fd);
  clnt_control(found, CLGET_SVC_ADDR, &address);
  CLIENT *client = clnt_dg_create(fd, &address, program, version, kLargestDatagram, kLargestDatagram);
  if (client == nullptr) return nullptr;
  clnt_control(found, CLSET_FD_NCLOSE, nullptr);
  clnt_control(client, CLSET_FD_CLOSE, nullptr);
  return client;
}

// libtirpc's own error texts are built in a buffer that all threads share.
const char *describe(clnt_stat status, int error) {
  const bool has_error = error != 0 && (status == RPC_SYSTEMERROR || status == RPC_CANTSEND || status == RPC_CANTRECV);
  static thread_local char text[256];
  std::snprintf(text, sizeof text, "%s%s%s", clnt_sperrno(status), has_error ? "; " : "",
                has_error ? imsg_strerror(error) : "");
  return text;
}

}  // namespace

void ks_system_init() {
  // Every client needs these two, and each is made once for the process: have that done before it starts threads.
  sysutl_myhostname();
  authnone_create();
}

CLIENT *ks_clntudp_create_sockaddr(const sockaddr *server, rpcprog_t program, rpcvers_t version, timeval wait,
                                   const int *fd) {
  const netbuf address = as_netbuf(server);
  CLIENT *client = clnt_dg_create(*fd, &address, program, version, kLargestDatagram, kLargestDatagram);
  // With no wait at all libtirpc would retransmit for ever; it keeps its own default then.
  if (client != nullptr && (wait.tv_sec > 0 || wait.tv_usec > 0)) clnt_control(client, CLSET_RETRY_TIMEOUT, &wait);
  return client;
}

CLIENT *ks_clnttcp_create_sockaddr(const sockaddr *server, rpcprog_t program, rpcvers_t version, int *fd,
                                   u_int send_size, u_int receive_size) {
  if (*fd < 0) return sysutl_clnttcp_create_ext(server, program, version, fd, send_size, receive_size);
  return tcp_client_on(*fd, server, program, version, send_size, receive_size);
}

CLIENT *sysutl_clnttcp_create_ext(const sockaddr *server, rpcprog_t program, rpcvers_t version, int *fd,
                                  u_int send_size, u_int receive_size) {
  Descriptor own(socket(server->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!own) return creation_failed(errno);
  if (const int error = connect_to(own.get(), server)) return creation_failed(error);
  CLIENT *client = tcp_client_on(own.get(), server, program, version, send_size, receive_size);
  if (client == nullptr) return nullptr;
  clnt_control(client, CLSET_FD_CLOSE, nullptr);
  *fd = own.release();
  return client;
}

CLIENT *ks_clnt_create(const char *host, rpcprog_t program, rpcvers_t version, const char *transport) {
  if (host == nullptr) return creation_failed(EINVAL);
  if (std::string_view(or_empty(transport)) == "tcp")
    return without_sigpipe(clnt_create(host, program, version, "tcp"));
  if (std::string_view(or_empty(transport)) != "udp") return creation_failed(EPROTONOSUPPORT);
  return with_full_size_datagrams(clnt_create(host, program, version, "udp"), program, version);
}

ks_rpc_createerr_t ks_rpc_get_createerr() { return {rpc_createerr.cf_stat, rpc_createerr.cf_error.re_errno}; }

const char *ks_clnt_spcreateerror(const char *name) {
  const KeepErrno keep_errno;
  const ks_rpc_createerr_t failure = ks_rpc_get_createerr();
  static thread_local char text[512];
  std::snprintf(text, sizeof text, "%s: %s", or_empty(name), describe(failure.status, failure.error));
  return text;
}

void ks_clnt_pcreateerror(const char *name) {
  imsg_print(IMSG_ERROR, "%s\n", IMSG_LITERAL, ks_clnt_spcreateerror(name));
}

void ks_clnt_perror(CLIENT *client, const char *text) {
  rpc_err error{};
  clnt_geterr(client, &error);
  imsg_print(IMSG_ERROR, "%s: %s\n", IMSG_LITERAL, or_empty(text), describe(error.re_status, error.re_errno));
}
