#include "lib/kesp/client/kesp_clnt/broker_address.h"

#include <netdb.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "fileutl.h"
#include "imsg.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/client/kesp_clnt/module.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sysutl.h"
#include "tbs_cmsg.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

using namespace dorvik;

constinit const char *const kesp_protocol_names[KESP_PROTO_COUNT] = {nullptr, "udp", "tcp"};

namespace {

constexpr char kSecondServiceName[] = "norvane";

// Each is looked up once for the process; it is empty or 0 until then.
constinit char kesp_wk_localhost[64] = "";
constinit kesp_server_addr_t kesp_wk_localaddr{};
constinit uint16_t kesp_wk_port = 0;

kesp_server_addr_t first_of_each_family(const addrinfo *list) {
  kesp_server_addr_t addresses{};
  for (; list != nullptr && addresses.addr_count < KESP_MAX_PORTS; list = list->ai_next) {
    const int family = list->ai_addr->sa_family;
    if ((family == AF_INET || family == AF_INET6) && family != addresses.addrs[0].sa.sa_family) {
      sysutl_copy_sockaddr(&addresses.addrs[addresses.addr_count++], list->ai_addr);
    }
  }
  return addresses;
}

uint16_t look_up_port() {
  char marker[TBS_PATH_SIZE];
  tbs_product_host_priv_dir(marker, cur_wk_config_file);
  if (fileutl_exists(marker)) return cur_service_wk_port;

  for (const char *service : {cur_service_name, kSecondServiceName}) {
    addrinfo *list = nullptr;
    if (sysutl_host_addr(nullptr, service, protocol_index(cur_service_proto), &list) == 0) {
      return sysutl_sockaddr_get_port(AddressList(list)->ai_addr);
    }
  }
  report_error(KespMsg::kNoServicePort, cur_service_name, cur_service_proto, imsg_strerror(errno), cur_service_wk_port);
  return cur_service_wk_port;
}

}  // namespace

namespace dorvik {

const char *broker_host_name(const char *host, bool quiet) {
  if (!is_empty(host)) return host;
  if (is_empty(kesp_wk_localhost)) {
    char name[sizeof kesp_wk_localhost] = "";
    if (gethostname(name, sizeof name) != 0) {
      if (!quiet) report_shared(kKespSubsystem, TBS_CMSG_FAILED, "gethostname", imsg_strerror(errno));
      return nullptr;
    }
    copy_text(kesp_wk_localhost, {name, strnlen(name, sizeof name)});
  }
  return kesp_wk_localhost;
}

kesp_status_t resolve_broker_host(const char *name, bool quiet, kesp_server_addr_t &addresses) {
  const bool local = std::strcmp(name, kesp_wk_localhost) == 0;
  if (local && kesp_wk_localaddr.addr_count > 0) {
    addresses = kesp_wk_localaddr;
    return TBS_ST_OK;
  }

  addrinfo *list = nullptr;
  if (const int error = sysutl_host_addr(name, nullptr, SYSUTL_PROTO_ANY, &list)) {
    if (!quiet) report_error(KespMsg::kUnknownHost, name, gai_strerror(error));
    if (error == EAI_NONAME) return TBS_ST_NOT_FOUND;
    return error == EAI_AGAIN ? TBS_ST_NAMES_BUSY : TBS_ST_FAILED;
  }
  addresses = first_of_each_family(AddressList(list).get());
  if (local) kesp_wk_localaddr = addresses;
  return TBS_ST_OK;
}

}  // namespace dorvik

kesp_status_t kesp_get_port(const char * /*host*/, uint16_t *port) {
  const Lock lock(kesp_call_lock);
  if (kesp_wk_port == 0) kesp_wk_port = look_up_port();
  deliver(port, kesp_wk_port);
  return TBS_ST_OK;
}
