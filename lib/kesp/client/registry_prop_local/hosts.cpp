#include "lib/kesp/client/registry_prop_local/hosts.h"

#include <cstddef>

#include "kesp_base.h"
#include "lib/kesp/client/registry_prop_local/files.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry_prop_local.h"
#include "stg.h"
#include "tbs_status.h"
#include "tls_impl.h"
#include "vnthread.h"

using namespace dorvik;

namespace {

// Held across the first read, so that concurrent first callers read the file once.
constinit vnthread_mutex_t rgy_hostname_mutex = VNTHREAD_MUTEX_INITIALIZER;
constinit RegistryHosts cached_hosts;
constinit const char *registry_hostname_p = nullptr;  // null until the file has been read

kesp_status_t rgy_get_default_server(char **result) {
  if (result == nullptr) return TBS_ST_INVALID;
  const char *host = nullptr;
  if (const kesp_status_t status = rgy_load_svrloc(&host)) return status;
  *result = stg_strdup(host);
  return *result != nullptr ? TBS_ST_OK : TBS_ST_NO_STORAGE;
}

}  // namespace

namespace dorvik {

kesp_status_t rgy_load_svrloc(const char **host) {
  kesp_tls_block_t *block = kesp_tls_get();
  const Lock lock(rgy_hostname_mutex);
  if (registry_hostname_p == nullptr) {
    if (const kesp_status_t status = cached_hosts.read()) return status;
    registry_hostname_p = cached_hosts.master;
  }
  copy_text(block->default_registry_host, registry_hostname_p);
  *host = block->default_registry_host;
  return TBS_ST_OK;
}

}  // namespace dorvik

kesp_status_t registry_prop_get_hostnames_local(size_t master_size, size_t backup_size, size_t *master_length,
                                                size_t *backup_length, char *master, char *backup) {
  return read_two_words(registry_configuration_pathname(), RGY_HOSTNAME_SIZE, {master, master_size, master_length},
                        {backup, backup_size, backup_length});
}

kesp_status_t registry_prop_set_hostnames_local(size_t /*master_length*/, size_t /*backup_length*/, const char *master,
                                                const char *backup) {
  return write_two_words(registry_configuration_pathname(), RGY_HOSTNAME_SIZE, master, backup);
}

kesp_status_t rgy_get_server_host(int /*unused1*/, int /*unused2*/, char **host) {
  return rgy_get_default_server(host);
}

kesp_status_t rgy_get_server_host_sil(int /*unused1*/, int /*unused2*/, char **host) {
  return rgy_get_default_server(host);
}

kesp_status_t rgy_hostname_cache_inval() {
  const Lock lock(rgy_hostname_mutex);
  registry_hostname_p = nullptr;
  return TBS_ST_OK;
}
