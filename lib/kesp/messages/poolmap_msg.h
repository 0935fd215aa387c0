#pragma once

#include "kesp_base.h"
#include "lib/kesp/report.h"  // IWYU pragma: export

namespace dorvik {

inline constexpr char kPoolmapSubsystem[] = "poolmap";

enum class PoolmapMsg {
  kBadTranslation = 0,
  kNeedsSeparator = 1,
  kBadPrefix = 2,
  kBadTarget = 3,
  kTargetTooLong = 4,
  kBadOption = 5,
};

inline const kesp_msg_table_t *table_of(PoolmapMsg /*message*/) { return &_poolmap_kesp_msg_table; }

}  // namespace dorvik
