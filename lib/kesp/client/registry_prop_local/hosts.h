#pragma once

#include "kesp_base.h"
#include "registry_prop_local.h"
#include "tls_impl.h"

namespace dorvik {

// Points *host to the calling thread's copy of the default registry host, valid until the thread's next call.
kesp_status_t rgy_load_svrloc(const char **host);

// The two lines of rgy_hosts.conf.
struct RegistryHosts {
  char master[RGY_HOSTNAME_SIZE] = "";
  char backups[RGY_HOSTNAME_SIZE] = "";

  kesp_status_t read() {
    return registry_prop_get_hostnames_local(sizeof master, sizeof backups, nullptr, nullptr, master, backups);
  }
};

}  // namespace dorvik
