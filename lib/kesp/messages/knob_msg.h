#pragma once

#include "kesp_base.h"
#include "lib/kesp/report.h"  // IWYU pragma: export

namespace dorvik {

inline constexpr char kKnobSubsystem[] = "kesp/knob";

enum class KnobMsg {
  kBadId = 1,
  kMissingId = 2,
  kBadKnoblet = 4,
  kWrongType = 5,
  kNoDefault = 6,
  kUnknownKind = 7,
  kBadValue = 8,
  kBadType = 9,
  kAbsentKnoblet = 10,
  kDefaultIsFixed = 11,
  kNoTemplate = 12,
  kMustBeNonzero = 13,
  kMustNotBeNegative = 14,
  kMustBeAtLeast = 15,
  kMustBeAtMost = 16,
  kMustBeBetween = 17,
  kMustBeOneOf = 18,
  kDuplicate = 131,
};

inline const kesp_msg_table_t *table_of(KnobMsg /*message*/) { return &_kesp_knob_kesp_msg_table; }

}  // namespace dorvik
