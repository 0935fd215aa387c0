#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "clnt_timezone.h"
#include "date.h"
#include "fileutl.h"
#include "lib/kesp/client/clnt_timezone/cache.h"
#include "lib/kesp/client/clnt_timezone/zone.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "vnthread.h"

using namespace dorvik;

namespace {

// Guards the cache, and keeps the C library's view of the zone together with it.
constinit vnthread_mutex_t kesp_tz_mutex = VNTHREAD_MUTEX_INITIALIZER;

constexpr time_t kDay = 86400;

// The clocks show a change up to a day and an hour from its moment.
constexpr time_t kMargin = 2 * kDay;

// The present is described from the summers within a year of it: the clocks are compared with the model that far and
// further.
constexpr time_t kAround = 731 * kDay;

// The end of the years that a record can be asked for, and of the clocks' last change that a record may rest on.
constexpr time_t kLastTime = INT32_MAX;

// What the clocks show just before a transition, counted like a UTC time. They are taken to move by one hour, which in
// some zones is backwards for daylight time.
time_t wall_clock_at(const date_change_t &change) {
  constexpr time_t kHour = 3600;
  const time_t after = change.at + change.after.gmtoff;
  if (change.after.gmtoff == change.before.gmtoff) return after;
  return change.after.gmtoff > change.before.gmtoff ? after - kHour : after + kHour;
}

// `wall_clock` is counted like a UTC time.
clnt_tz_date_t date_of(time_t wall_clock) {
  tm parts{};
  date_get_gmtime(&wall_clock, &parts);
  const auto field = [](int value) { return static_cast<uint32_t>(value); };
  return {field(parts.tm_year), field(parts.tm_mon), field(parts.tm_mday), field(parts.tm_wday),
          field(parts.tm_hour), field(parts.tm_min), field(parts.tm_sec)};
}

// The stretch around the present on which its description rests; the clock may stand anywhere in time_t.
std::pair<time_t, time_t> around(time_t now) {
  using Limits = std::numeric_limits<time_t>;
  return {now < Limits::min() + kAround ? Limits::min() : now - kAround,
          now > Limits::max() - kAround ? Limits::max() : now + kAround};
}

time_t modelled_until(time_t now) { return std::max(kLastTime, around(now).second); }

// The model of a zone as far as the present needs it, made again only as the clock moves past it. A file that could
// not be read leaves TZ's own text to tell.
date_model_t model_of(clnt_tz_cache_t &zone, time_t now) {
  const time_t until = modelled_until(now);
  if (zone.model.empty() || zone.modelled_until < until) {
    if (zone.rules) {
      zone.model = modelled_periods(*zone.rules, until);
    } else if (zone.data && !zone.data->periods.empty()) {
      zone.model = modelled_periods(*zone.data, until);
    } else {
      zone.model = modelled_periods(zone.tz, until);
    }
    zone.modelled_until = until;
  }
  return {zone.model.data(), zone.model.size(), 0};
}

// The model stands for the clocks only where every look at them agrees with it: over the years that a record can be
// asked for, which the present's description may reach back to, and around the present, wherever that lies.
date_model_t trusted_for_today(date_model_t model, time_t now, bool &history_agrees) {
  const auto [low, high] = around(now);
  const bool joined = low <= kLastTime && high >= 0;
  const time_t first = joined ? std::min(low, time_t{0}) : 0;
  const time_t last = joined ? std::max(kLastTime, high) : kLastTime;
  history_agrees = date_model_agrees(model, first, last) != 0;
  model.trusted = history_agrees && (joined || date_model_agrees(model, low, high) != 0) ? 1 : 0;
  return model;
}

Today describe_today(date_model_t model, time_t now, bool &history_agrees) {
  date_zone_t zone_now{};
  date_get_zone(trusted_for_today(model, now, history_agrees), &zone_now);
  Today today{.info = {.version = CLNT_TZ_VERSION,
                       .flags = CLNT_TZ_OFFSET_VALID | CLNT_TZ_ST_NAME_VALID,
                       .offset = zone_now.timezone / 60},
              .shown = zone_now.clocks,
              .from = zone_now.at,
              .until = zone_now.until,
              .summer_seen = {},
              .summer_seen_count = 0};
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

template <size_t N>
bool clocks_show(const std::array<Seen, N> &seen, size_t count) {
  std::array<time_t, N> times{};
  std::ranges::transform(seen, times.begin(), &Seen::time);
  std::array<date_clocks_t, N> shown{};
  date_get_clocks(times.data(), count, shown.data());
  return std::ranges::equal(std::span(seen.data(), count), std::span(shown.data(), count),
                            [](const Seen &then, const date_clocks_t &now) {
                              return now.gmtoff == then.clocks.gmtoff && (now.isdst > 0) == (then.clocks.isdst > 0) &&
                                     (!then.named || std::string_view(then.clocks.name) == now.name);
                            });
}

bool holds_at(const Today &today, time_t now) { return now >= today.from && now < today.until; }

Seen seen_at(const Today &today, time_t now) { return {now, today.shown, true}; }

// What is kept of a zone was learnt from the clocks. They change under the same TZ when the C library reads a
// replaced file again, after TZ took another value and this one back between two calls: then nothing kept holds. The
// clocks are looked at where the answer for the year rests on them: at present, next to the changes that bracket the
// summer described, and on either side of the year's changes and of the last one.
bool clocks_still_show(clnt_tz_cache_t &zone, int year, time_t now) {
  // The C library parses a rule again as it was.
  if (!zone.data) return true;
  std::array<Seen, 11> seen{};
  size_t count = 0;
  if (zone.today) {
    if (holds_at(*zone.today, now)) seen[count++] = seen_at(*zone.today, now);
    for (const Seen &then : std::span(zone.today->summer_seen.data(), zone.today->summer_seen_count))
      seen[count++] = then;
  }
  const auto around_change = [&seen, &count](const date_change_t &change) {
    seen[count++] = {change.at - 1, change.before, false};
    seen[count++] = {change.at, change.after, false};
  };
  if (zone.last && *zone.last) around_change(**zone.last);
  if (const std::optional<YearChanges> &kept = year_in(zone, year)) {
    if (kept->standard) around_change(*kept->standard);
    if (kept->daylight) around_change(*kept->daylight);
  }
  return clocks_show(seen, count);
}

// The summer that the present's description rests on lies between the model's changes of daylight time on either side
// of it, where the model stands for the clocks; where it does not, the clocks next to those moments still tell of the
// zone that the C library read.
void note_summer(date_model_t model, time_t now, Today &today) {
  model.trusted = 1;
  std::array<time_t, 4> times{};
  size_t count = 0;
  for (const time_t end : {std::numeric_limits<time_t>::min(), std::numeric_limits<time_t>::max()}) {
    date_change_t change{};
    if (date_find_daylight_change(now, end, model, &change) == 0) continue;
    times[count++] = change.at - 1;
    times[count++] = change.at;
  }
  std::array<date_clocks_t, 4> shown{};
  date_get_clocks(times.data(), count, shown.data());
  for (size_t i = 0; i < count; ++i) today.summer_seen[i] = {times[i], shown[i], true};
  today.summer_seen_count = count;
}

// What tells that the C library would read the host's zone file again while TZ is unset: it does so at tzset when the
// file is another one, or the same one modified.
struct FileStamp {
  dev_t device;
  ino_t inode;
  time_t modified;

  bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> host_zone_stamp() {
  struct stat status = {};
  if (fileutl_stat(kHostZoneFile, &status) != TBS_ST_OK) return std::nullopt;
  return FileStamp{status.st_dev, status.st_ino, status.st_mtim.tv_sec};
}

// The present as it was described for a TZ that names no zone that could be read, or for none, and for which value.
struct Zoneless {
  Today today;
  bool set;
  char tz[1024];
  std::optional<FileStamp> host_zone;  // where TZ is unset
};

constinit std::optional<Zoneless> zoneless;

// Without a parsed zone the present is kept for the value of TZ, while the clocks show the same, and while TZ is unset
// only as long as the C library would not read the host's zone file again. A value too long to be kept is described
// on every call.
clnt_tz_info_t zoneless_today(time_t now) {
  char tz[sizeof Zoneless::tz];
  const bool set = getenv_safe("TZ", tz, sizeof tz) != nullptr;
  const bool keepable = set || std::getenv("TZ") == nullptr;
  const std::optional<FileStamp> host_zone = set ? std::nullopt : host_zone_stamp();
  if (keepable && zoneless && zoneless->set == set && (!set || std::string_view(zoneless->tz) == tz) &&
      zoneless->host_zone == host_zone && holds_at(zoneless->today, now) &&
      clocks_show(std::array{seen_at(zoneless->today, now)}, 1))
    return zoneless->today.info;

  // The C library reads the host's zone file, else a rule from TZ's text, else takes UTC.
  std::vector<date_period_t> model;
  if (!set && keepable) {
    if (const std::optional<ZoneData> host = read_zoneinfo(kHostZoneFile, true))
      model = modelled_periods(*host, modelled_until(now));
  }
  if (model.empty() && keepable) model = modelled_periods(std::string_view(set ? tz : ""), modelled_until(now));
  bool history_agrees = false;
  const Today today = describe_today({model.data(), model.size(), 0}, now, history_agrees);
  if (!keepable) {
    zoneless.reset();
    return today.info;
  }
  Zoneless &made = zoneless.emplace(Zoneless{.today = today, .set = set, .tz = {}, .host_zone = host_zone});
  if (set) copy_text(made.tz, tz);
  return made.today.info;
}

// Describing the present steps through the zone's history, so the description is kept with the parsed zone, and
// so forgotten with it when TZ changes.
clnt_tz_info_t today_in(clnt_tz_cache_t *zone, time_t now) {
  if (zone == nullptr) return zoneless_today(now);
  zoneless.reset();
  std::optional<Today> &today = zone->today;
  if (today && holds_at(*today, now)) return today->info;
  const date_model_t model = model_of(*zone, now);
  today.emplace(describe_today(model, now, zone->history_agrees));
  note_summer(model, now, *today);
  return today->info;
}

// A transition belongs to the year in which the clocks show it, whatever year's rule or data it came from.
bool set_transition(clnt_tz_info_t &info, bool daylight, time_t wall_clock, int year) {
  const clnt_tz_date_t date = date_of(wall_clock);
  if (std::cmp_not_equal(date.year, year - 1900)) return false;
  (daylight ? info.dt_trans : info.st_trans) = date;
  info.flags |= daylight ? CLNT_TZ_DT_TRANS_VALID : CLNT_TZ_ST_TRANS_VALID;
  return true;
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

// The file only guides the search, and stands for the clocks only over a year in which they agree with it. The record
// follows the process's clocks, whichever file the C library read and in whatever form.
YearChanges changes_in(int year, date_model_t model) {
  const time_t start = new_year(year);
  const time_t end = new_year(year + 1) + kMargin;
  model.trusted = date_model_agrees(model, start - kMargin, end);
  YearChanges changes;
  date_change_t change{};
  for (time_t from = start - kMargin;
       (!changes.standard || !changes.daylight) && date_find_daylight_change(from, end, model, &change) != 0;
       from = change.at) {
    if (wall_clock_at(change) < start) continue;
    std::optional<date_change_t> &first = change.after.isdst > 0 ? changes.daylight : changes.standard;
    if (!first) first = change;
  }
  return changes;
}

// Whether the clocks change between standard and daylight time at all in the year or after it, for a year in which they
// show no change.
bool changes_from(clnt_tz_cache_t &zone, int year, date_model_t model) {
  if (!zone.last) {
    model.trusted = zone.history_agrees ? 1 : 0;
    date_change_t change{};
    const bool found = date_find_daylight_change(kLastTime, 0, model, &change) != 0;
    zone.last = found ? std::optional(change) : std::nullopt;
  }
  return *zone.last && wall_clock_at(**zone.last) >= new_year(year);
}

// A zone that has no daylight time at present, but has it in the year asked, is described with that year's summer: its
// shift is what the change into it moved the clocks, else the change out of it.
void describe_summer(const YearChanges &changes, clnt_tz_info_t &info) {
  long shift = changes.daylight ? changes.daylight->after.gmtoff - changes.daylight->before.gmtoff : 0;
  if (shift == 0 && changes.standard) shift = changes.standard->before.gmtoff - changes.standard->after.gmtoff;
  info.flags |= CLNT_TZ_BIAS_VALID | CLNT_TZ_DT_DEFINED | CLNT_TZ_DT_NAME_VALID;
  info.bias = -shift / 60;
  if (changes.daylight) {
    copy_text(info.dt_name, changes.daylight->after.name);
  } else if (changes.standard) {
    copy_text(info.dt_name, changes.standard->before.name);
  }
}

void trans_from_clocks(clnt_tz_cache_t &zone, int year, time_t now, clnt_tz_info_t &info) {
  const date_model_t model = model_of(zone, now);
  std::optional<YearChanges> &changes = year_in(zone, year);
  if (!changes) changes = changes_in(year, model);
  if (!changes->standard && !changes->daylight) {
    // Daylight time had been given up by then, unless the clocks show it now.
    if ((info.flags & (CLNT_TZ_DT_DEFINED | CLNT_TZ_DAYLIGHT)) == CLNT_TZ_DT_DEFINED &&
        !changes_from(zone, year, model)) {
      info.flags &= ~(CLNT_TZ_BIAS_VALID | CLNT_TZ_DT_DEFINED | CLNT_TZ_DT_NAME_VALID);
      info.bias = 0;
    }
    return;
  }
  bool given = false;
  for (const std::optional<date_change_t> *change : {&changes->standard, &changes->daylight}) {
    if (*change) given = set_transition(info, (*change)->after.isdst > 0, wall_clock_at(**change), year) || given;
  }
  if (given && (info.flags & CLNT_TZ_DT_DEFINED) == 0) describe_summer(*changes, info);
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
    if (zone->data) trans_from_clocks(*zone, year, now, *record);
    if (zone->rules) trans_from_rules(*zone->rules, year, *record);
  }
  *info = record.release();
  return CLNT_TZ_OK;
}
