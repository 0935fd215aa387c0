#pragma once

#include "kesp_base.h"
#include "lib/kesp/report.h"  // IWYU pragma: export

namespace dorvik {

inline constexpr char kClntListSubsystem[] = "clnt_list";

enum class ClntListMsg {
  kCannotFlush = 8,
  kCannotClose = 9,
  kEntering = 18,
  kWroteLines = 19,
  kNoHostinfo = 23,
  kNoOsName = 24,
  kNoPlatformInfo = 25,
};

inline const kesp_msg_table_t *table_of(ClntListMsg /*message*/) { return &_clnt_list_kesp_msg_table; }

}  // namespace dorvik
