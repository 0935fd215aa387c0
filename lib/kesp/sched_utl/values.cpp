#include "lib/kesp/sched_utl/values.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <span>

#include "date.h"
#include "imsg.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/text.h"
#include "sched_utl.h"
#include "sched_xdr.h"
#include "stg.h"
#include "strutl_flags.h"
#include "tbs_acl.h"

using namespace dorvik;

constinit const sched_str_map_t mds_ordinal_str_map[] = {
    {0, "<uninitialized>"}, {1, "First"}, {2, "Second"},         {3, "Third"},
    {4, "Fourth"},          {5, "Last"},  {6, "<unrecognized>"},
};

constinit const sched_str_map_t mds_kind_str_map[] = {
    {0, "<uninitialized>"},
    {1, "Mon"},
    {2, "Tue"},
    {3, "Wed"},
    {4, "Thu"},
    {5, "Fri"},
    {6, "Sat"},
    {7, "Sun"},
    {8, "Weekday"},
    {9, "Weekendday"},
    {10, "Day"},
    {11, "<unrecognized>"},
};

namespace {

constexpr Module kSchedUtl{kSchedSubsystem, "lib/kesp/sched_utl"};

constexpr strutl_flag_item_t event_mask_flags[] = {
    {"<none>", 0},
    {"JobBegin", SCHED_EVENT_JOB_BEGIN},
    {"JobEndOK", SCHED_EVENT_JOB_END_OK},
    {"JobEndOKWithMsgs", SCHED_EVENT_JOB_END_OK_WITH_MSGS},
    {"JobEndFail", SCHED_EVENT_JOB_END_FAIL},
    {"JobDeleted", SCHED_EVENT_JOB_DELETED},
    {"JobModified", SCHED_EVENT_JOB_MODIFIED},
};

constexpr strutl_flag_item_t delivery_mask_flags[] = {{"<none>", 0}, {"email", TBS_NOTIFY_EMAIL}};

constexpr strutl_flag_item_t dow_flags[] = {{"Mon", 0x1},  {"Tue", 0x2},  {"Wed", 0x4}, {"Thu", 0x8},
                                            {"Fri", 0x10}, {"Sat", 0x20}, {"Sun", 0x40}};

using Flags = std::span<const strutl_flag_item_t>;

const char *names_of(uint32_t mask, Flags flags) { return strutl_flags_to_str(mask, ",", flags.data(), flags.size()); }

uint32_t mask_of(const char *text, Flags flags) { return strutl_flags_from_str(text, ",", flags.data(), flags.size()); }

// The last row of a map stands for everything that the others do not.
using Map = std::span<const sched_str_map_t>;

const char *name_in(Map map, int32_t value) { return map[std::min(static_cast<size_t>(value), map.size() - 1)].name; }

int32_t value_in(Map map, const char *text) {
  return std::find_if(map.begin(), map.end() - 1,
                      [text](const sched_str_map_t &row) { return equal_ignoring_case(row.name, or_empty(text)); })
      ->value;
}

// A word as the message service, which may translate it, gives it. Kept for the life of the process.
template <SchedMsg Word>
const char *display_word() {
  static const char *const kept = [] {
    constexpr int kIndex = static_cast<int>(Word);
    char word[256];
    const char *copy = imsg_sprintf(word, table_of(Word), kIndex) >= 0 ? stg_strdup(word) : nullptr;
    return copy != nullptr ? copy : table_of(Word)->texts[kIndex];
  }();
  return kept;
}

}  // namespace

namespace dorvik {

const char *delivery_mask_to_str(sched_notify_delivery_mask_t delivery) {
  return names_of(delivery, delivery_mask_flags);
}

const char *dow_mask_to_str(sched_sched_dow_mask_t days) { return names_of(days, dow_flags); }

const char *schedule_date_to_str(time_t date) {
  return date == SCHED_DATE_NOW ? display_word<SchedMsg::kNow>() : date_fmt_token_date(date);
}

const char *mds_ordinal_to_str(sched_sched_mds_ordinal_t ordinal) { return name_in(mds_ordinal_str_map, ordinal); }

const char *mds_kind_to_str(sched_sched_mds_kind_t kind) { return name_in(mds_kind_str_map, kind); }

HmsText::HmsText(uint32_t seconds) {
  const auto t = static_cast<int32_t>(seconds);
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t / 3600, t % 3600 / 60, t % 60);
}

}  // namespace dorvik

sched_sched_mds_ordinal_t sched_utl_mds_ordinal_from_str(const char *text) {
  return value_in(mds_ordinal_str_map, text);
}

sched_sched_mds_kind_t sched_utl_mds_kind_from_str(const char *text) { return value_in(mds_kind_str_map, text); }

sched_event_mask_t sched_utl_notify_event_mask_from_str(const char *text) { return mask_of(text, event_mask_flags); }

sched_notify_delivery_mask_t sched_utl_notify_delivery_mask_from_str(const char *text) {
  return mask_of(text, delivery_mask_flags);
}

sched_sched_dow_mask_t sched_utl_dow_mask_from_str(const char *text) { return mask_of(text, dow_flags); }

const char *sched_utl_notify_event_mask_to_str(sched_event_mask_t events) { return names_of(events, event_mask_flags); }

const char *sched_utl_next_run_time_to_str(time_t next_run_time) {
  if (next_run_time == SCHED_NEXT_RUN_UNKNOWN) return display_word<SchedMsg::kNotYetKnown>();
  return next_run_time == SCHED_NEXT_RUN_NEVER ? display_word<SchedMsg::kScheduleCompleted>()
                                               : date_fmt_token_date_time(next_run_time);
}

const char *sched_utl_www_to_str(sched_h_t * /*handle*/, const sched_www_info_t *www) {
  constexpr size_t kSize = 512;
  static constinit char *buffer = nullptr;
  if (www == nullptr) return "";
  if (buffer == nullptr) buffer = static_cast<char *>(stg_malloc(kSize));
  if (buffer == nullptr) {
    kSchedUtl.no_storage();
    return "<no memory>";
  }
  std::snprintf(buffer, kSize, "%s by %s@%s", date_fmt_token_date_time(www->when), or_empty(www->user),
                or_empty(www->host));
  return buffer;
}

sched_common_sched_t *sched_utl_get_common_sched(sched_schedule_t *schedule) {
  switch (schedule != nullptr ? schedule->kind : 0) {
    case SCHED_MONTHLY:
      return &schedule->u.monthly.common;
    case SCHED_WEEKLY:
      return &schedule->u.weekly.common;
    case SCHED_DAILY:
      return &schedule->u.daily.common;
    default:
      return nullptr;
  }
}
