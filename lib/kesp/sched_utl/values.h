// The texts of values that only the library writes.
#pragma once

#include <cstdint>
#include <ctime>

#include "sched_utl.h"  // IWYU pragma: export
#include "sched_xdr.h"

namespace dorvik {

// Each text is valid until the thread next formats a value of the same kind.
const char *delivery_mask_to_str(sched_notify_delivery_mask_t delivery);
const char *dow_mask_to_str(sched_sched_dow_mask_t days);
const char *schedule_date_to_str(time_t date);

const char *mds_ordinal_to_str(sched_sched_mds_ordinal_t ordinal);
const char *mds_kind_to_str(sched_sched_mds_kind_t kind);

// A time of day or a duration. The seconds count as signed, so an unset start time is "00:00:-1".
struct HmsText {
  explicit HmsText(uint32_t seconds);
  char text[32];
};

}  // namespace dorvik
