#include <time.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "clnt_timezone.h"
#include "date.h"
#include "lib/kesp/client/clnt_timezone/cache.h"
#include "lib/kesp/client/clnt_timezone/zone.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "vnthread.h"

using namespace dorvik;

namespace {

// Guards the cache, and keeps the C library's view of the zone together with it.
constinit vnthread_mutex_t kesp_tz_mutex = VNTHREAD_MUTEX_INITIALIZER;

// What the clocks show just before a transition, counted like a UTC time. They are taken to move by one hour, which in
// some zones is backwards for daylight time.
time_t wall_clock_at(const Transition &change) {
  constexpr time_t kHour = 3600;
  const time_t after = time_t{change.time} + change.offset_after;
  if (change.offset_after == change.offset_before) return after;
  return change.offset_after > change.offset_before ? after - kHour : after + kHour;
}

// `wall_clock` is counted like a UTC time.
clnt_tz_date_t date_of(time_t wall_clock) {
  tm parts{};
  date_get_gmtime(&wall_clock, &parts);
  const auto field = [](int value) { return static_cast<uint32_t>(value); };
  return {field(parts.tm_year), field(parts.tm_mon), field(parts.tm_mday), field(parts.tm_wday),
          field(parts.tm_hour), field(parts.tm_min), field(parts.tm_sec)};
}

Today describe_today() {
  date_zone_t zone{};
  date_get_zone(&zone);
  Today today{.info = {.version = CLNT_TZ_VERSION,
                       .flags = CLNT_TZ_OFFSET_VALID | CLNT_TZ_ST_NAME_VALID,
                       .offset = zone.timezone / 60},
              .from = zone.at,
              .until = zone.until};
  clnt_tz_info_t &info = today.info;
  copy_text(info.st_name, zone.tzname[0]);
  copy_text(info.dt_name, zone.tzname[1]);
  if (!zone.daylight) return today;

  info.flags |= CLNT_TZ_BIAS_VALID | CLNT_TZ_DT_DEFINED | CLNT_TZ_DT_NAME_VALID;
  info.bias = (zone.altzone - zone.timezone) / 60;
  tm parts{};
  if (date_get_localtime(&zone.at, &parts) != nullptr && parts.tm_isdst > 0) info.flags |= CLNT_TZ_DAYLIGHT;
  return today;
}

// The platform looks for a change of the clocks a day at a time, so only the zone's own data tell of one that is
// undone within the day.
std::optional<time_t> next_change(const clnt_tz_cache_t &zone, time_t from) {
  if (zone.data) return next_change(*zone.data, from);
  if (zone.rules) return next_change(*zone.rules, from);
  return std::nullopt;
}

// Describing the present steps through the zone's whole history, so the description is kept with the parsed zone, and
// so forgotten with it when TZ changes. Without a parsed zone nothing would tell of such a change.
clnt_tz_info_t today_in(clnt_tz_cache_t *zone) {
  if (zone == nullptr) return describe_today().info;
  const time_t now = time(nullptr);
  if (!zone->today || now < zone->today->from || now >= zone->today->until) {
    Today today = describe_today();
    today.until = std::min(today.until, next_change(*zone, today.from).value_or(today.until));
    zone->today = today;
  }
  return zone->today->info;
}

// A transition belongs to the year in which the clocks show it, whatever year's rule or data it came from.
void set_transition(clnt_tz_info_t &info, bool daylight, time_t wall_clock, int year) {
  const clnt_tz_date_t date = date_of(wall_clock);
  if (std::cmp_not_equal(date.year, year - 1900)) return;
  (daylight ? info.dt_trans : info.st_trans) = date;
  info.flags |= daylight ? CLNT_TZ_DT_TRANS_VALID : CLNT_TZ_ST_TRANS_VALID;
}

void trans_from_rules(const ZoneRules &rules, int year, clnt_tz_info_t &info) {
  if (!rules.has_daylight || (info.flags & CLNT_TZ_DT_DEFINED) == 0) return;
  set_transition(info, false, date_from_rule(rules.standard_begins, year), year);
  set_transition(info, true, date_from_rule(rules.daylight_begins, year), year);
}

void trans_from_data(const std::vector<Transition> &transitions, int year, clnt_tz_info_t &info) {
  tm new_year{.tm_mday = 1, .tm_year = year - 1900};
  const auto first = std::ranges::find_if(
      transitions, [start = timegm(&new_year)](const Transition &change) { return wall_clock_at(change) >= start; });
  if (first == transitions.end()) {
    info.flags &= ~(CLNT_TZ_DT_DEFINED | CLNT_TZ_DAYLIGHT);
    if (transitions.empty()) return;
    // Daylight time had been given up by then.
    info.flags &= ~(CLNT_TZ_BIAS_VALID | CLNT_TZ_DT_NAME_VALID);
    info.bias = 0;
    return;
  }

  for (const bool daylight : {false, true}) {
    const auto change = std::ranges::find(first, transitions.end(), daylight, &Transition::daylight);
    if (change != transitions.end()) set_transition(info, daylight, wall_clock_at(*change), year);
  }
}

}  // namespace

clnt_tz_status_t clnt_tz_get_info(int32_t year, clnt_tz_info_t **info) {
  if (info == nullptr) return CLNT_TZ_ERROR;
  *info = nullptr;
  if (year < CLNT_TZ_FIRST_YEAR || year > CLNT_TZ_LAST_YEAR) return CLNT_TZ_INVALID;

  const Lock lock(kesp_tz_mutex);
  Stored<clnt_tz_info_t> record(clnt_tz_new_info());
  if (!record) return CLNT_TZ_ERROR;
  clnt_tz_cache_t *zone = refresh_cache();
  *record = today_in(zone);
  if (zone != nullptr) {
    if (zone->data) trans_from_data(zone->data->transitions, year, *record);
    if (zone->rules) trans_from_rules(*zone->rules, year, *record);
  }
  *info = record.release();
  return CLNT_TZ_OK;
}
