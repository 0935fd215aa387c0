#pragma once

#include "kesp_base.h"
#include "lib/kesp/report.h"  // IWYU pragma: export

namespace dorvik {

inline constexpr char kRegistrySubsystem[] = "registry";

enum class RegistryMsg {
  kCannotLoadConfig = 11,
  kBadConfig = 12,
  kServerType = 16,
  kTrouble = 29,
  kPasswordPrompt = 40,
  kPrivilegedAccess = 41,
  kWasDenied = 42,
  kNoPassword = 43,
  kBadConfigRequest = 77,
  kCacheStats = 80,
  kCacheStale = 81,
  kCacheFound = 82,
  kCacheMissing = 83,
  kNotStandby = 92,
  kCannotDemote = 93,
  kUnknownServerType = 94,
  kUnrecoverable = 95,
  kNotPromoted = 96,
  kCannotStart = 99,
};

inline const kesp_msg_table_t *table_of(RegistryMsg /*message*/) { return &_registry_kesp_msg_table; }

}  // namespace dorvik
