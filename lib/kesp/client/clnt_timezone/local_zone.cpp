#include <time.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "clnt_timezone.h"
#include "date.h"
#include "lib/kesp/client/clnt_timezone/cache.h"
#include "lib/kesp/client/clnt_timezone/zone.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "tbs_product.h"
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

date_hints_t hints_of(const clnt_tz_cache_t *zone) {
  if (zone == nullptr) return {};
  return {zone->hints.data(), zone->hints.size()};
}

Today describe_today(const clnt_tz_cache_t *zone) {
  date_zone_t zone_now{};
  date_get_zone(hints_of(zone), &zone_now);
  Today today{.info = {.version = CLNT_TZ_VERSION,
                       .flags = CLNT_TZ_OFFSET_VALID | CLNT_TZ_ST_NAME_VALID,
                       .offset = zone_now.timezone / 60},
              .shown = zone_now.clocks,
              .from = zone_now.at,
              .until = zone_now.until};
  clnt_tz_info_t &info = today.info;
  copy_text(info.st_name, zone_now.tzname[0]);
  copy_text(info.dt_name, zone_now.tzname[1]);
  if (!zone_now.daylight) return today;

  info.flags |= CLNT_TZ_BIAS_VALID | CLNT_TZ_DT_DEFINED | CLNT_TZ_DT_NAME_VALID;
  info.bias = (zone_now.altzone - zone_now.timezone) / 60;
  if (zone_now.clocks.isdst > 0) info.flags |= CLNT_TZ_DAYLIGHT;
  return today;
}

std::optional<YearChanges> &year_in(clnt_tz_cache_t &zone, int year) {
  return zone.years[static_cast<size_t>(year - CLNT_TZ_FIRST_YEAR)];
}

// What the clocks showed at a moment, as far as a kept answer rests on it: any name will do where none is given.
struct Seen {
  time_t time;
  long gmtoff;
  bool daylight;
  const char *name;
};

template <size_t N>
bool clocks_show(const std::array<Seen, N> &seen, size_t count) {
  std::array<time_t, N> times{};
  std::ranges::transform(seen, times.begin(), &Seen::time);
  std::array<date_clocks_t, N> shown{};
  date_get_clocks(times.data(), count, shown.data());
  return std::ranges::equal(std::span(seen.data(), count), std::span(shown.data(), count),
                            [](const Seen &then, const date_clocks_t &now) {
                              return now.gmtoff == then.gmtoff && (now.isdst > 0) == then.daylight &&
                                     (then.name == nullptr || std::string_view(then.name) == now.name);
                            });
}

bool holds_at(const Today &today, time_t now) { return now >= today.from && now < today.until; }

Seen seen_at(const Today &today, time_t now) {
  return {now, today.shown.gmtoff, today.shown.isdst > 0, today.shown.name};
}

// What is kept of a zone was learnt from the clocks. They change under the same TZ when the C library reads a
// replaced file again, after TZ took another value and this one back between two calls: then nothing kept holds. The
// clocks are looked at where the answer for the year rests on them: at present, and on either side of each change.
bool clocks_still_show(clnt_tz_cache_t &zone, int year, time_t now) {
  // The C library parses a rule again as it was.
  if (!zone.data) return true;
  std::array<Seen, 5> seen{};
  size_t count = 0;
  if (zone.today && holds_at(*zone.today, now)) seen[count++] = seen_at(*zone.today, now);
  const auto around = [&seen, &count](const Transition &change) {
    seen[count++] = {time_t{change.time} - 1, change.offset_before, !change.daylight, nullptr};
    seen[count++] = {change.time, change.offset_after, change.daylight, nullptr};
  };
  if (const std::optional<YearChanges> &kept = year_in(zone, year)) {
    if (kept->standard) around(*kept->standard);
    if (kept->daylight) around(*kept->daylight);
    if (!kept->standard && !kept->daylight && zone.last && *zone.last) around(**zone.last);
  }
  return clocks_show(seen, count);
}

// The present as it was described for a TZ that names no zone that could be read, or for none, and for which value.
struct Zoneless {
  Today today;
  bool set;
  char tz[1024];
};

constinit std::optional<Zoneless> zoneless;

// Describing the present steps through the zone's whole history, so the description is kept with the parsed zone, and
// so forgotten with it when TZ changes. Without one it is kept for the value of TZ, while the clocks show the same.
clnt_tz_info_t today_in(clnt_tz_cache_t *zone, time_t now) {
  if (zone != nullptr) {
    zoneless.reset();
    std::optional<Today> &today = zone->today;
    if (today && holds_at(*today, now)) return today->info;
    return today.emplace(describe_today(zone)).info;
  }
  char tz[sizeof Zoneless::tz];
  const bool set = getenv_safe("TZ", tz, sizeof tz) != nullptr;
  if (zoneless && zoneless->set == set && (!set || std::string_view(zoneless->tz) == tz) &&
      holds_at(zoneless->today, now) && clocks_show(std::array{seen_at(zoneless->today, now)}, 1))
    return zoneless->today.info;
  Zoneless &made = zoneless.emplace(Zoneless{.today = describe_today(nullptr), .set = set, .tz = {}});
  if (set) copy_text(made.tz, tz);
  return made.today.info;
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

time_t new_year(int year) {
  tm parts{.tm_mday = 1, .tm_year = year - 1900};
  return timegm(&parts);
}

Transition transition_of(const date_change_t &change) {
  return {static_cast<int32_t>(change.at), static_cast<int32_t>(change.before.gmtoff),
          static_cast<int32_t>(change.after.gmtoff), change.after.isdst > 0};
}

// The file only guides the search. The record follows the process's clocks, whichever file the C library read and in
// whatever form, where this library reads only version-1 data.
YearChanges changes_in(int year, date_hints_t hints) {
  // The clocks show a change up to a day and an hour from its moment.
  constexpr time_t kMargin = time_t{2} * 86400;
  const time_t start = new_year(year);
  const time_t end = new_year(year + 1) + kMargin;
  YearChanges changes;
  date_change_t change{};
  for (time_t from = start - kMargin;
       (!changes.standard || !changes.daylight) && date_find_daylight_change(from, end, hints, &change) != 0;
       from = change.at) {
    const Transition transition = transition_of(change);
    if (wall_clock_at(transition) < start) continue;
    std::optional<Transition> &first = transition.daylight ? changes.daylight : changes.standard;
    if (!first) first = transition;
  }
  return changes;
}

// Whether the clocks change between standard and daylight time at all in the year or after it, for a year in which they
// show no change.
bool changes_from(clnt_tz_cache_t &zone, int year) {
  if (!zone.last) {
    date_change_t change{};
    const bool found = date_find_daylight_change(INT32_MAX, 0, hints_of(&zone), &change) != 0;
    zone.last = found ? std::optional(transition_of(change)) : std::nullopt;
  }
  return *zone.last && wall_clock_at(**zone.last) >= new_year(year);
}

void trans_from_clocks(clnt_tz_cache_t &zone, int year, clnt_tz_info_t &info) {
  std::optional<YearChanges> &changes = year_in(zone, year);
  if (!changes) changes = changes_in(year, hints_of(&zone));
  if (!changes->standard && !changes->daylight && (info.flags & CLNT_TZ_DT_DEFINED) != 0 && !changes_from(zone, year)) {
    // Daylight time had been given up by then.
    info.flags &= ~(CLNT_TZ_BIAS_VALID | CLNT_TZ_DT_DEFINED | CLNT_TZ_DAYLIGHT | CLNT_TZ_DT_NAME_VALID);
    info.bias = 0;
    return;
  }
  for (const std::optional<Transition> *change : {&changes->standard, &changes->daylight}) {
    if (*change) set_transition(info, (*change)->daylight, wall_clock_at(**change), year);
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
  const time_t now = time(nullptr);
  clnt_tz_cache_t *zone = refresh_cache();
  if (zone != nullptr && !clocks_still_show(*zone, year, now)) {
    forget_cache();
    zone = refresh_cache();
  }
  *record = today_in(zone, now);
  if (zone != nullptr) {
    if (zone->data) trans_from_clocks(*zone, year, *record);
    if (zone->rules) trans_from_rules(*zone->rules, year, *record);
  }
  *info = record.release();
  return CLNT_TZ_OK;
}
