#include <cstring>
#include <utility>

#include "credutl.h"
#include "kesp_base.h"
#include "lib/kesp/client/registry_prop_local/files.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry_prop_local.h"
#include "stg.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "tls_impl.h"

using namespace dorvik;

namespace {

// Guarded by rgy_prop_local_mutex.
constinit char *registry_process_default_region = nullptr;

}  // namespace

kesp_status_t registry_prop_get_region_names_local(size_t size1, size_t size2, size_t *length1, size_t *length2,
                                                   char *region1, char *region2) {
  char process_region[RGY_REGION_SIZE];
  {
    const Lock lock(rgy_prop_local_mutex);
    copy_text(process_region, or_empty(registry_process_default_region));
  }
  return read_two_words(region_configuration_pathname(), RGY_REGION_SIZE, {region1, size1, length1},
                        {region2, size2, length2}, process_region);
}

kesp_status_t registry_prop_set_region_names_local(size_t /*length1*/, size_t /*length2*/, const char *region1,
                                                   const char *region2) {
  return write_two_words(region_configuration_pathname(), RGY_REGION_SIZE, region1, region2);
}

kesp_status_t registry_prop_set_process_default_region_local(const char *region) {
  if (std::strlen(or_empty(region)) >= RGY_REGION_SIZE) return TBS_ST_FAILED;
  const Lock lock(rgy_prop_local_mutex);
  stg_free(std::exchange(registry_process_default_region, is_empty(region) ? nullptr : stg_strdup(region)));
  if (is_empty(region) || registry_process_default_region != nullptr) return TBS_ST_OK;
  return report_failed("registry_prop_set_process_default_region_local", TBS_ST_NO_COPY);
}

kesp_status_t rgy_set_process_default_region(const char *region) {
  return registry_prop_set_process_default_region_local(region);
}

kesp_status_t rgy_get_default_region(const char **region) {
  if (region == nullptr) return TBS_ST_INVALID;
  char *found = kesp_tls_get()->default_region;
  char map_path[TBS_PATH_SIZE];
  char second[RGY_REGION_SIZE];
  const kesp_status_t status =
      ks_web_gui() && getenv_safe("VNWEB_USER_REGION_MAPFILE", map_path, sizeof map_path) != nullptr
          ? registry_prop_get_user_region(map_path, RGY_REGION_SIZE, found)
          : registry_prop_get_region_names_local(RGY_REGION_SIZE, sizeof second, nullptr, nullptr, found, second);
  if (status == TBS_ST_OK) *region = found;
  return status;
}

kesp_status_t rgy_fetch_default_region(size_t size, char *region) {
  if (region == nullptr) return TBS_ST_INVALID;
  const char *found = nullptr;
  if (const kesp_status_t status = rgy_get_default_region(&found)) return status;
  if (std::strlen(found) >= size) return TBS_ST_INVALID;
  copy_text(region, size, found);
  return TBS_ST_OK;
}
