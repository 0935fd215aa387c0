// What all files of the registry client share.
#pragma once

#include "kesp_base.h"
#include "lib/kesp/messages/registry_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"  // IWYU pragma: export
#include "registry.h"               // IWYU pragma: export
#include "tbs_status.h"
#include "vnthread.h"

namespace dorvik {

inline constexpr Module kRegistry{kRegistrySubsystem, "lib/kesp/client/registry"};

// Guards the bindings, their caches, the cache switch and the counters. It is taken before kesp_call_lock.
extern vnthread_mutex_t registry_cache_lock;

// Reports a request to a registry host that has failed.
inline kesp_status_t report_trouble(const char *host, kesp_status_t status) {
  report_error(RegistryMsg::kTrouble, host, tbs_strerror(status));
  return TBS_ST_FAILED;
}

}  // namespace dorvik
