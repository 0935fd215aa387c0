/*
 * Describes the local machine for a broker's client list, and tells whether another host differs
 * from it in being Windows or not. Both functions read the platform first and fail if that cannot
 * be had. The comparison then asks the host for its own description and sets the two system names
 * side by side.
 */
#include "clnt_list.h"

#include <cstdint>
#include <string_view>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "lib/kesp/messages/clnt_list_msg.h"
#include "lib/kesp/report.h"
#include "lib/kesp/wire.h"
#include "platform/common/scope.h"
#include "registry_prop_local.h"
#include "sysutl.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "xdr_kesp.h"

using namespace dorvik;

namespace {

struct PlatformInfo {
  const char *osname = nullptr;
  const char *osversion = nullptr;
  const char *machine = nullptr;

  bool load() { return tbs_platform_info(&osname, &osversion, &machine) != 0; }
};

// Tests a case-sensitive prefix, so every other system counts as one kind: Linux against Darwin is
// not hetero, Linux against "Windows NT" is. The name must not be null.
bool is_windows(std::string_view osname) { return osname.starts_with("Windows"); }

}  // namespace

kesp_status_t clnt_list_get_local_hostinfo(clnt_hostinfo_t *info) {
  if (info == nullptr) return TBS_ST_INVALID;
  *info = {};
  PlatformInfo platform;
  if (!platform.load()) return TBS_ST_FAILED;

  char *registry_host = nullptr;
  const char *region = nullptr;
  // A registry that cannot be found does not fail the call: the region is then not asked for and
  // stays null.
  if (rgy_get_server_host_sil(1, 0, &registry_host) == TBS_ST_OK) rgy_get_default_region(&region);
  const bool has_servers = (tbs_product_comp_test(TBS_COMP_SERVERS) & TBS_COMP_SERVERS) != 0;
  *info = {.hostname = for_encoding(sysutl_myhostname()),
           .product = for_encoding(tbs_product_name()),
           .version = for_encoding(tbs_product_version()),
           .osname = for_encoding(platform.osname),
           .osversion = for_encoding(platform.osversion),
           .machine = for_encoding(platform.machine),
           .registry_host = registry_host,
           .region = for_encoding(region),
           .extra = has_servers ? nullptr : for_encoding(CLNT_LIST_NO_SERVERS)};
  return TBS_ST_OK;
}

kesp_status_t kesp_is_hetero_server(const char *host, int32_t *hetero) {
  constexpr int kContactSeconds = 40;
  if (hetero == nullptr) return TBS_ST_INVALID;
  PlatformInfo local;
  if (!local.load()) {
    report_error(ClntListMsg::kNoPlatformInfo);
    return TBS_ST_FAILED;
  }

  // Zeroed before the guard is set, since the guard frees the record on every return, also after a
  // failed call.
  clnt_hostinfo_t server{};
  const ScopeExit release([&server] { kesp_hostinfo_free(&server); });
  if (const kesp_status_t status = kesp_hostinfo_timeout(host, kContactSeconds, &server)) {
    report_error(ClntListMsg::kNoHostinfo, host, tbs_strerror(status));
    return status;
  }
  // A host may leave this field null, and a string_view cannot be made from null.
  if (server.osname == nullptr) {
    report_error(ClntListMsg::kNoOsName, host);
    return TBS_ST_FAILED;
  }
  *hetero = is_windows(local.osname) != is_windows(server.osname);
  return TBS_ST_OK;
}
