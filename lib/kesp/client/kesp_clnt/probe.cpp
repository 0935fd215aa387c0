// Connects to all addresses of a host at once, without RPC. It waits with poll, which has no highest descriptor.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <utility>
#include <vector>

#include "imsg.h"
#include "kesp_base.h"
#include "lib/kesp/client/kesp_clnt/broker_address.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sysutl.h"
#include "tbs_cmsg.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

// Text, because getaddrinfo() takes the service as a string; it is the same number as
// cur_service_wk_port.
constexpr char kPort[] = "371";
constexpr int kWaitMs = 900;

// Starts a non-blocking connection to each address in turn, stops at the first that succeeds at
// once, and otherwise polls the unfinished ones until one succeeds, all have failed or a wait
// times out. An object is good for one host and one call of reaches(); sockets still pending are
// closed with it.
class Probe {
 public:
  explicit Probe(const char *host) : host_(host) {}

  bool reaches(const addrinfo *addresses) {
    for (; addresses != nullptr; addresses = addresses->ai_next) {
      if (connects_at_once(*addresses)) return true;
    }
    while (!pending_.empty()) {
      std::vector<pollfd> waiting;
      waiting.reserve(pending_.size());
      // Built anew in each round, in the order of pending_, so that index i means the same socket
      // in both. Failed sockets are therefore only reset inside the loop and erased after it.
      for (const Descriptor &fd : pending_) waiting.push_back({fd.get(), POLLOUT, 0});
      // The time limit holds for one round, not for the whole probe: each round in which some
      // socket fails is followed by a fresh wait of up to 900 ms.
      if (!wait(waiting)) return false;
      for (size_t i = 0; i < waiting.size(); ++i) {
        if (waiting[i].revents == 0) continue;
        // An event only says that the attempt is over, since a refused connection wakes poll as
        // well.
        if (has_connected(waiting[i].fd)) return true;
        pending_[i].reset();
      }
      std::erase_if(pending_, [](const Descriptor &fd) { return !fd; });
    }
    return false;
  }

 private:
  void trace_failure(const char *call) const {
    if (traced_) report_error(TBS_CMSG_FAILED, call, imsg_strerror(errno));
  }

  void trace_attempt(const addrinfo &address, int fd) const {
    if (!traced_) return;
    char numeric[INET6_ADDRSTRLEN] = "";
    if (const int error = sysutl_host_numeric(address.ai_addr, sizeof numeric, numeric)) {
      report_error(TBS_CMSG_FAILED, "getnameinfo()", gai_strerror(error));
      numeric[0] = '\0';
    }
    print(IMSG_TRACE, "trying %s (%s): port: %s using fd: %d\n", host_, numeric, kPort, fd);
  }

  // A connection that is under way becomes pending.
  bool connects_at_once(const addrinfo &address) {
    Descriptor fd(socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC, 0));
    if (!fd) {
      report_error(TBS_CMSG_FAILED, "socket()", imsg_strerror(errno));
      return false;
    }
    trace_attempt(address, fd.get());
    // Has to come before connect(), which would otherwise block on one dead address and hold up
    // all the others.
    if (const kesp_status_t status = sysutl_set_socket_nonblocking(fd.get(), 1)) {
      report_failed("sysutl_set_socket_nonblocking()", status);
      return false;
    }
    if (connect(fd.get(), address.ai_addr, address.ai_addrlen) == 0) {
      if (traced_) print(IMSG_TRACE, "connected to %s on port %s\n", host_, kPort);
      return true;
    }
    if (errno == EINPROGRESS) {
      // Moving the descriptor keeps the socket open; in the other branches it is closed on return.
      pending_.push_back(std::move(fd));
    } else {
      trace_failure("connect()");
    }
    return false;
  }

  bool wait(std::vector<pollfd> &waiting) const {
    int ready = 0;
    do {
      // A signal restarts the wait with the full time.
      ready = poll(waiting.data(), waiting.size(), kWaitMs);
    } while (ready < 0 && errno == EINTR);
    if (ready < 0) trace_failure("select()");
    if (ready == 0 && traced_) {
      print(IMSG_ERROR, "Timed out (%d tries) trying to connect to %s\n", 1, host_);
      print(IMSG_WARNING, "Timed out connecting to %s\n", host_);
    }
    return ready > 0;
  }

  bool has_connected(int fd) const {
    int error = -1;
    socklen_t size = sizeof error;
    // SO_ERROR holds the result of the finished attempt: 0 for a connection, otherwise the errno
    // value that connect() would have given.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
      trace_failure("getsockopt()");
      return false;
    }
    if (traced_ && error != 0)
      print(IMSG_ERROR, "Failed to connect to %s on port %s (%s)\n", host_, kPort, imsg_strerror(error));
    if (traced_ && error == 0) print(IMSG_TRACE, "connected to %s on port %s with socket %d\n", host_, kPort, fd);
    return error == 0;
  }

  const char *host_;
  // Read once, so a probe traces either all of its steps or none.
  const bool traced_ = tracing(kKespSubsystem, 3);
  std::vector<Descriptor> pending_;
};

}  // namespace

int kesp_nonblock_connect_ping(const char *host) {
  const addrinfo hints{.ai_flags = AI_ADDRCONFIG, .ai_family = AF_UNSPEC, .ai_socktype = SOCK_STREAM};
  addrinfo *list = nullptr;
  // With a null name and no AI_PASSIVE flag, getaddrinfo() returns the loopback address, so an
  // empty host means this machine.
  if (const int error = getaddrinfo(is_empty(host) ? nullptr : host, kPort, &hints, &list)) {
    report_error(TBS_CMSG_FAILED_FOR, "getaddrinfo()", host, gai_strerror(error));
    return 0;
  }
  // Owns the list and frees it on return, after the probe has finished reading it.
  const AddressList addresses(list);
  // The vectors can throw when memory runs out; that ends as a status other than TBS_ST_OK and so
  // counts as unreachable.
  return catch_no_storage([&] { return Probe(host).reaches(list) ? TBS_ST_OK : TBS_ST_UNREACHABLE; }) == TBS_ST_OK;
}
