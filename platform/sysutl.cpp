#include "sysutl.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/common/text.h"
#include "tbs_status.h"

using namespace dorvik;

static_assert(sizeof(ks_sockaddr_storage_t) == 32);

namespace {

// Where the IPv4 address lies in a mapped IPv6 address. The two bytes before it are all ones.
constexpr size_t kMappedOffset = 12;

const sockaddr_in &as_ipv4(const sockaddr *address) { return *reinterpret_cast<const sockaddr_in *>(address); }

const sockaddr_in6 &as_ipv6(const sockaddr *address) { return *reinterpret_cast<const sockaddr_in6 *>(address); }

// getaddrinfo would take 70000 for port 4464.
bool is_port_number(std::string_view text) { return take_number<uint16_t>(text).value_or(0) != 0 && text.empty(); }

int look_up(const char *host, const char *service, int protocol, addrinfo **list) {
  if (service != nullptr && std::string_view(service) == "kesp") {
    const char *port = secure_getenv("NORVANE_BROKER_PORT");
    if (!is_empty(port)) {
      if (!is_port_number(port)) return EAI_SERVICE;
      service = port;
    }
  }
  addrinfo hints{};
  if (protocol == SYSUTL_PROTO_UDP) hints.ai_socktype = SOCK_DGRAM;
  if (protocol == SYSUTL_PROTO_TCP) hints.ai_socktype = SOCK_STREAM;
  return getaddrinfo(host, service, &hints, list);
}

}  // namespace

socklen_t sysutl_sockaddr_size(const sockaddr *address) {
  if (address->sa_family == AF_INET) return sizeof(sockaddr_in);
  return address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : 0;
}

void sysutl_copy_sockaddr(ks_sockaddr_storage_t *slot, const sockaddr *address) {
  ks_sockaddr_storage_t copy{};
  std::memcpy(&copy, address, sysutl_sockaddr_size(address));
  *slot = copy;
}

void sysutl_sockaddr_any_init(int family, ks_sockaddr_storage_t *address) {
  *address = {};
  address->sa.sa_family = static_cast<sa_family_t>(family);
}

uint16_t sysutl_sockaddr_get_port(const sockaddr *address) {
  if (address->sa_family == AF_INET) return ntohs(as_ipv4(address).sin_port);
  return address->sa_family == AF_INET6 ? ntohs(as_ipv6(address).sin6_port) : 0;
}

void sysutl_sockaddr_set_port(sockaddr *address, uint16_t port) {
  if (address->sa_family == AF_INET) reinterpret_cast<sockaddr_in *>(address)->sin_port = htons(port);
  if (address->sa_family == AF_INET6) reinterpret_cast<sockaddr_in6 *>(address)->sin6_port = htons(port);
}

int sysutl_is_addr_v4mapped(const sockaddr *address) {
  return address->sa_family == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&as_ipv6(address).sin6_addr);
}

tbs_status_t sysutl_get_v4mapped_addr(const sockaddr *address, in_addr *ipv4) {
  if (!sysutl_is_addr_v4mapped(address)) return TBS_ST_INVALID;
  std::memcpy(ipv4, as_ipv6(address).sin6_addr.s6_addr + kMappedOffset, sizeof *ipv4);
  return TBS_ST_OK;
}

void sysutl_set_ipv4_as_ipv6mapped(const sockaddr_in *ipv4, ks_sockaddr_storage_t *mapped) {
  sysutl_sockaddr_any_init(AF_INET6, mapped);
  mapped->in6.sin6_port = ipv4->sin_port;
  std::memset(mapped->in6.sin6_addr.s6_addr + kMappedOffset - 2, 0xff, 2);
  std::memcpy(mapped->in6.sin6_addr.s6_addr + kMappedOffset, &ipv4->sin_addr, sizeof ipv4->sin_addr);
}

int sysutl_host_numeric(const sockaddr *address, size_t size, char *text) {
  return getnameinfo(address, sysutl_sockaddr_size(address), text, static_cast<socklen_t>(size), nullptr, 0,
                     NI_NUMERICHOST);
}

char *sysutl_sockaddr_to_str(const sockaddr *address, size_t size, char *text) {
  char host[NI_MAXHOST];
  if (sysutl_host_numeric(address, sizeof host, host) != 0) copy_text(host, "?");
  std::snprintf(text, size, address->sa_family == AF_INET6 ? "[%s]:%d" : "%s:%d", host,
                sysutl_sockaddr_get_port(address));
  return text;
}

int sysutl_host_addr(const char *host, const char *service, int protocol, addrinfo **list) {
  const int code = look_up(host, service, protocol, list);
  if (code != 0 && code != EAI_SYSTEM) errno = code == EAI_MEMORY ? ENOMEM : ENOENT;
  return code;
}

const char *sysutl_myhostname() {
  static char name[HOST_NAME_MAX + 1];
  static const bool known = gethostname(name, sizeof name) == 0 && name[0] != '\0';
  return known ? name : "localhost";
}

uint32_t sysutl_sock_port_uniquifier() {
  // The time sets processes apart; within one, no value is handed out twice.
  static constinit std::atomic<uint32_t> last = 0;
  const auto now = static_cast<uint32_t>(std::time(nullptr));
  uint32_t previous = last;
  while (!last.compare_exchange_weak(previous, std::max(now, previous + 1))) {
  }
  return std::max(now, previous + 1);
}

tbs_status_t sysutl_set_cloexec_file(int fd, int on) {
  return fcntl(fd, F_SETFD, on ? FD_CLOEXEC : 0) == 0 ? TBS_ST_OK : tbs_errno2status(errno);
}

tbs_status_t sysutl_set_socket_nonblocking(int fd, int on) {
  return ioctl(fd, FIONBIO, &on) == 0 ? TBS_ST_OK : tbs_errno2status(errno);
}

int sysutl_fsync_fptr(FILE *stream) {
  if (std::fflush(stream) != 0) return -1;
  // A pipe or a terminal has no disk to reach.
  return fsync(fileno(stream)) == 0 || errno == EINVAL ? 0 : -1;
}
