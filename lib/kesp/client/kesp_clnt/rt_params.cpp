#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "platform/common/scope.h"
#include "tbs_product.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

constexpr const char *kParameterNames[KESP_RT_COUNT] = {
    "TCP_RCV_BUF_SZ",
    "UDP_RCV_BUF_SZ",
    "RGY_FLUSH_INTERVAL",
    "IDLE_SLOPE",
    "VNADM_SVR_PORT",
    "TVADM_SVR_PORT",
    "TVSHP_MIN_PORT",
    "TVSHP_MAX_PORT",
    "TVSHP_STRICT",
    "NORVANE_VIEW_UDP_BUFFER_SIZE",
    "SUPPRESS_LONG_LIVED_KELBRPC_SERVERS",
    "NORVANE_VIEW_RDDIR_CACHE_PERCENT",
    "MAX_RGY_WORKER_THREADS",
};

}  // namespace

kesp_status_t kesp_get_rt_param(uint32_t index, int32_t *value) {
  if (value == nullptr) return TBS_ST_INVALID;
  *value = 0;
  if (index >= KESP_RT_COUNT) return TBS_ST_FAILED;

  char path[TBS_PATH_SIZE];
  tbs_product_config_dir(path, "services/kesp_rt_params.conf");
  const File file(std::fopen(path, "re"));
  char line[256];
  while (file && std::fgets(line, sizeof line, file.get()) != nullptr) {
    line[std::strcspn(line, "#")] = '\0';
    const char *name = std::strstr(line, kParameterNames[index]);
    if (name == nullptr) continue;
    // Whatever stands between the name and the first digit is decoration, a minus sign too.
    const char *digits = std::strpbrk(name, "0123456789");
    if (digits == nullptr) return TBS_ST_FAILED;
    *value = static_cast<int32_t>(std::min<long>(std::strtol(digits, nullptr, 10), INT32_MAX));
    return TBS_ST_OK;
  }
  return TBS_ST_NO_FILE;
}
