#include "lib/kesp/client/kesp_clnt/sockets.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "imsg.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/module.h"
#include "lib/kesp/client/kesp_clnt/ports.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "sysutl.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

void require_socket_type(int type) {
  kKespClnt.require(type == SOCK_STREAM || type == SOCK_DGRAM, "protocol == SOCK_STREAM || protocol == SOCK_DGRAM");
}

// Warns when the environment rules a family out.
bool family_allowed(int family) {
  char value[256];
  if (getenv_safe("NORVA_IP_VERSION", value, sizeof value) == nullptr) return true;
  const long only = std::strtol(value, nullptr, 10);
  if (only != (family == AF_INET ? 6 : 4)) return true;
  report(IMSG_WARNING, only == 4 ? KespMsg::kIpv4Only : KespMsg::kIpv6Only);
  return false;
}

const char *family_name(int family) {
  if (family == AF_INET) return "AF_INET";
  return family == AF_INET6 ? "AF_INET6" : "UNKNOWN";
}

const char *protocol_name(int32_t protocol) {
  if (protocol == KESP_PROTO_TCP) return "TCP";
  return protocol == KESP_PROTO_UDP ? "UDP" : "UNKNOWN";
}

}  // namespace

namespace dorvik {

bool read_local_address(int fd, ks_sockaddr_storage_t &address, bool report_failures) {
  address = {};
  socklen_t size = sizeof address;
  if (getsockname(fd, &address.sa, &size) == 0) return true;
  if (report_failures) report_error(KespMsg::kGetsockname, imsg_strerror(errno));
  return false;
}

kesp_status_t kesp_alloc_one_socket(int family, int type, uint32_t program, bool use_range, bool report_failures,
                                    kesp_sock_desc_t *made) {
  kKespClnt.require(family == AF_INET || family == AF_INET6, "family == AF_INET || family == AF_INET6");
  require_socket_type(type);
  if (!family_allowed(family)) return TBS_ST_FAILED;

  made->fd = -1;
  Descriptor fd(socket(family, type, 0));
  if (!fd) return TBS_ST_FAILED;
  if (family == AF_INET6 && use_range && port_range_of(program)) {
    // Otherwise the socket takes the IPv4 port too, and a server with a single port could never register both.
    const int on = 1;
    setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  }
  ks_sockaddr_storage_t address{};
  sysutl_sockaddr_any_init(family, &address);
  if (kesp_bindport(fd.get(), &address.sa, sysutl_sockaddr_size(&address.sa), program, use_range, report_failures) !=
          TBS_ST_OK ||
      !read_local_address(fd.get(), address, report_failures)) {
    return TBS_ST_FAILED;
  }
  *made = {fd.release(), address, type == SOCK_STREAM ? KESP_PROTO_TCP : KESP_PROTO_UDP};
  return TBS_ST_OK;
}

}  // namespace dorvik

kesp_status_t kesp_alloc_sockets(int type, int use_range, uint32_t program, kesp_sock_desc_t sockets[KESP_MAX_PORTS],
                                 uint32_t *count) {
  require_socket_type(type);
  if (sockets == nullptr || count == nullptr) return TBS_ST_INVALID;
  *count = 0;
  const auto add_socket = [&](int family) {
    const bool made = kesp_alloc_one_socket(family, type, program, use_range != 0, true, &sockets[*count]) == TBS_ST_OK;
    if (made) ++*count;
    return made;
  };

  if (!add_socket(AF_INET6) && tracing(kKespSubsystem, 1)) report_error(KespMsg::kNoIpv6Socket);
  if (!add_socket(AF_INET)) report_error(KespMsg::kNoSocket, "1");
  if (*count == 0) return TBS_ST_FAILED;

  if (tracing(kKespSubsystem, 3)) {
    report(IMSG_INFO, KespMsg::kSocketAllocated);
    for (uint32_t i = 0; i < *count; ++i) kesp_print_socket_info(&sockets[i]);
  }
  return TBS_ST_OK;
}

void kesp_print_socket_info(const kesp_sock_desc_t *socket) {
  if (socket == nullptr) return;
  report(IMSG_INFO, KespMsg::kSocketInfo, family_name(socket->addr.sa.sa_family), socket->fd,
         sysutl_sockaddr_get_port(&socket->addr.sa), protocol_name(socket->protocol));
}

kesp_status_t kesp_server_port_from_desc(const kesp_sock_desc_t *socket, kesp_server_port_t *port) {
  if (socket == nullptr || port == nullptr) return TBS_ST_INVALID;
  const int family = socket->addr.sa.sa_family;
  if (family != AF_INET && family != AF_INET6) return TBS_ST_FAILED;
  *port = {family, sysutl_sockaddr_get_port(&socket->addr.sa)};
  return TBS_ST_OK;
}

kesp_status_t kesp_port_list_from_socket_vec(const kesp_sock_desc_t *sockets, uint32_t count,
                                             kesp_server_port_list_t *list) {
  if (list == nullptr) return TBS_ST_INVALID;
  *list = {};
  if (count > KESP_MAX_PORTS) return TBS_ST_FAILED;
  for (; list->count < count; ++list->count) {
    if (const kesp_status_t status = kesp_server_port_from_desc(sockets + list->count, &list->ports[list->count]))
      return status;
  }
  return TBS_ST_OK;
}
