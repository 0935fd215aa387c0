#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "imsg.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "ks_rpc.h"
#include "lib/kesp/client/kesp_clnt/module.h"
#include "lib/kesp/client/kesp_clnt/sockets.h"
#include "lib/kesp/messages/kesp_msg.h"
#include "lib/kesp/report.h"
#include "pfm.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "rt.h"
#include "tbs_product.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

constexpr const char *cur_server_type = nullptr;

// The broker holds the other end and never writes: the descriptor becomes readable when the broker has gone.
void kesp_handle_lifeline(int /*fd*/, void * /*argument*/) { pfm_raise(PFM_FAULT_QUIT); }

std::optional<int> take_descriptor(std::string_view &text) {
  const std::optional<int> fd = take_number<int>(text);
  return fd >= 0 ? fd : std::nullopt;
}

// Reads "descriptor,protocol".
std::optional<kesp_sock_desc_t> parse_item(std::string_view item) {
  const std::optional<int> fd = take_descriptor(item);
  const int32_t protocol = take_prefix(item, ",") ? protocol_index(item) : KESP_PROTO_NONE;
  if (!fd || protocol == KESP_PROTO_NONE) return std::nullopt;
  return kesp_sock_desc_t{.fd = *fd, .protocol = protocol};
}

}  // namespace

void kesp_common_server_init(int /*argc*/, char *const *argv, char prefix[KESP_MSG_PREFIX_SIZE]) {
  ks_system_init();
  char name[KESP_MSG_PREFIX_SIZE];
  std::snprintf(name, sizeof name, "%s(%d)", argv != nullptr ? or_empty(argv[0]) : "", getpid());
  imsg_set_app_name(name);
  if (prefix != nullptr) copy_text(prefix, KESP_MSG_PREFIX_SIZE, name);
  std::setlocale(LC_ALL, "");
}

void kesp_setup_server_log_file(const char *name) {
  if (name == nullptr) return;
  char path[TBS_PATH_SIZE];
  tbs_product_log_dir(path, name);
  imsg_init_daemon(path);
}

kesp_status_t kesp_server_get_sockets(int *argc, char *const *argv,
                                      kesp_sock_desc_t sockets[KESP_MAX_INHERITED_SOCKETS], uint32_t *count) {
  if (argc == nullptr || argv == nullptr || sockets == nullptr || count == nullptr) return TBS_ST_INVALID;
  *count = 0;
  const char *broker_switch = *argc >= 2 ? or_empty(argv[*argc - 1]) : "";
  std::string_view rest = broker_switch;
  const std::optional<int> lifeline = take_prefix(rest, "-S") ? take_descriptor(rest) : std::nullopt;
  if (!lifeline) return TBS_ST_NOT_FOUND;

  --*argc;
  kKespClnt.require(rt_handle_fd(RT_READ, kesp_handle_lifeline, *lifeline, nullptr) != 0,
                    "rt_handle_fd(RT_READ, kesp_handle_lifeline, lifeline_fd, NULL)");

  for (size_t colon = 0; (colon = rest.find(':')) != std::string_view::npos; ++*count) {
    rest.remove_prefix(colon + 1);
    std::optional<kesp_sock_desc_t> inherited = parse_item(rest.substr(0, rest.find(':')));
    if (!inherited || *count == KESP_MAX_INHERITED_SOCKETS) {
      report_error(KespMsg::kBadSwitch, broker_switch);
      return TBS_ST_FAILED;
    }
    if (!read_local_address(inherited->fd, inherited->addr, true)) return TBS_ST_FAILED;
    sockets[*count] = *inherited;
  }
  return TBS_ST_OK;
}

void kespsvr_get_server_socket(const char **service, const char **protocol, const char **marker_file, uint16_t *port) {
  deliver(service, cur_service_name);
  deliver(protocol, cur_service_proto);
  deliver(marker_file, cur_wk_config_file);
  deliver(port, cur_service_wk_port);
}

const char *kespsvr_get_server_type() { return cur_server_type; }
