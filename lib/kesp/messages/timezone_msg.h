#pragma once

#include "kesp_base.h"
#include "lib/kesp/report.h"  // IWYU pragma: export

namespace dorvik {

inline constexpr char kTimezoneSubsystem[] = "clnt_timezone";

enum class TimezoneMsg {
  kSuccess = 0,
  kError = 1,
  kBadVersion = 2,
  kInvalidData = 3,
  kUnknownStatus = 4,
  kEndOfLine = 5,
  kRefreshedFromData = 6,
  kRefreshedFromRule = 7,
  kVariableUnset = 8,
  kNoStorage = 9,
  kUnknownState = 10,
  kNullParameter = 11,
  kCannotOpen = 12,
};

inline const kesp_msg_table_t *table_of(TimezoneMsg /*message*/) { return &_clnt_timezone_kesp_msg_table; }

}  // namespace dorvik
