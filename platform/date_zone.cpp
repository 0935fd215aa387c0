#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>

#include "date.h"
#include "platform/common/text.h"

using namespace dorvik;

namespace {

// The clocks are looked at a day apart, on a grid fixed in time, so that a search from any moment between two points
// sees the same.
constexpr time_t kDay = 86400;

// Shorter than any period of standard or daylight time. A description holds no longer than to the next point of a
// grid of this step, and it looks a year of such steps ahead, so that it stays the same from one point to the next.
constexpr time_t kStep = time_t{28} * kDay;
constexpr time_t kYear = 13 * kStep;

// The clocks' record is not searched beyond the times that a zone's version-1 data can give.
constexpr time_t kLastTime = INT32_MAX;

date_clocks_t clocks_at(time_t time) {
  tm parts{};
  date_clocks_t clocks{};
  if (localtime_r(&time, &parts) == nullptr) return clocks;
  clocks.gmtoff = parts.tm_gmtoff;
  clocks.isdst = parts.tm_isdst;
  copy_text(clocks.name, or_empty(parts.tm_zone));
  return clocks;
}

bool same_clocks(const date_clocks_t &a, const date_clocks_t &b) {
  return a.gmtoff == b.gmtoff && a.isdst == b.isdst && std::string_view(a.name) == b.name;
}

bool same_daylight(const date_clocks_t &a, const date_clocks_t &b) { return (a.isdst > 0) == (b.isdst > 0); }

// What counts as a change, and where the zone's own data say that one may be.
struct Search {
  bool (*same)(const date_clocks_t &, const date_clocks_t &);
  std::span<const time_t> hints;
};

time_t floor_day(time_t time) { return time - (time % kDay + kDay) % kDay; }

std::optional<date_change_t> change_at(time_t time, const Search &search) {
  const date_change_t change{time, clocks_at(time - 1), clocks_at(time)};
  if (search.same(change.before, change.after)) return std::nullopt;
  return change;
}

// The first change in (low, high], or with `ahead` false the last. Between the two ends the clocks are halved down to
// a change when they differ; a hint can give one that they hide, or one nearer.
std::optional<time_t> change_between(time_t low, time_t high, const date_clocks_t &at_low, const date_clocks_t &at_high,
                                     bool ahead, const Search &search) {
  std::optional<time_t> found;
  if (!search.same(at_low, at_high)) {
    const date_clocks_t &kept = ahead ? at_low : at_high;
    time_t like = ahead ? low : high;
    time_t unlike = ahead ? high : low;
    while (std::abs(unlike - like) > 1) {
      const time_t middle = like + (unlike - like) / 2;
      (search.same(clocks_at(middle), kept) ? like : unlike) = middle;
    }
    found = ahead ? unlike : like;
  }
  const auto first = std::ranges::upper_bound(search.hints, low);
  const auto last = std::ranges::upper_bound(search.hints, high);
  const auto nearer = [&found, ahead](time_t hint) { return !found || (ahead ? hint < *found : hint > *found); };
  const auto hinted = [&](time_t hint) { return nearer(hint) && change_at(hint, search).has_value(); };
  if (ahead) {
    const auto hint = std::find_if(first, last, hinted);
    if (hint != last) found = *hint;
  } else {
    const auto hint = std::find_if(std::make_reverse_iterator(last), std::make_reverse_iterator(first), hinted);
    if (hint.base() != first) found = *hint;
  }
  return found;
}

// The first change after `from` up to `to`, or with `to` before `from` the last one after `to` up to `from`.
std::optional<date_change_t> find_change(time_t from, time_t to, const Search &search) {
  const bool ahead = to >= from;
  time_t here = from;
  date_clocks_t at_here = clocks_at(here);
  while (here != to) {
    const time_t there = ahead ? std::min(floor_day(here) + kDay, to) : std::max(floor_day(here - 1), to);
    const date_clocks_t at_there = clocks_at(there);
    const std::optional<time_t> found = ahead ? change_between(here, there, at_here, at_there, true, search)
                                              : change_between(there, here, at_there, at_here, false, search);
    if (found) return change_at(*found, search);
    here = there;
    at_here = at_there;
  }
  return std::nullopt;
}

// A period of daylight time, with the changes that begin and end it, as far as the clocks' record reaches.
struct Summer {
  date_clocks_t clocks;
  std::optional<date_change_t> begins;
  std::optional<date_change_t> ends;
};

Summer summer_ending(const date_change_t &ends, const Search &daylight) {
  return {ends.before, find_change(ends.at - 1, 0, daylight), ends};
}

// The seconds that a summer puts the clocks ahead: what the change into it moved them, else the change out of it. A
// summer that began and ended with changes of the standard offset shows neither, and an earlier one's counts.
long shift_of(Summer summer, const Search &daylight) {
  for (;;) {
    if (summer.begins && summer.begins->after.gmtoff != summer.begins->before.gmtoff)
      return summer.begins->after.gmtoff - summer.begins->before.gmtoff;
    if (summer.ends && summer.ends->before.gmtoff != summer.ends->after.gmtoff)
      return summer.ends->before.gmtoff - summer.ends->after.gmtoff;
    if (!summer.begins) return 0;
    const std::optional<date_change_t> before = find_change(summer.begins->at - 1, 0, daylight);
    if (!before) return 0;
    summer = summer_ending(*before, daylight);
  }
}

// The standard time beside a summer in effect: of the winters on either side, one with the offset described, the coming
// one first.
const char *standard_name(const Summer &summer, long standard_gmtoff, time_t horizon) {
  const date_clocks_t *winters[2] = {};
  if (summer.ends && summer.ends->at <= horizon) winters[0] = &summer.ends->after;
  if (summer.begins) winters[1] = &summer.begins->before;
  for (const date_clocks_t *winter : winters) {
    if (winter != nullptr && winter->gmtoff == standard_gmtoff) return winter->name;
  }
  for (const date_clocks_t *winter : winters) {
    if (winter != nullptr) return winter->name;
  }
  return summer.clocks.name;
}

}  // namespace

void date_get_clocks(const time_t *times, size_t count, date_clocks_t *clocks) {
  tzset();
  std::ranges::transform(std::span(times, count), clocks, clocks_at);
}

int date_find_daylight_change(time_t from, time_t to, date_hints_t hints, date_change_t *change) {
  const std::optional<date_change_t> found = find_change(from, to, {same_daylight, {hints.times, hints.count}});
  if (found) *change = *found;
  return found ? 1 : 0;
}

void date_get_zone(date_hints_t hints, date_zone_t *zone) {
  tzset();
  const Search by_daylight{same_daylight, {hints.times, hints.count}};
  const time_t now = time(nullptr);
  const date_clocks_t shown = clocks_at(now);
  const time_t next_point = now - (now % kStep + kStep) % kStep + kStep;
  const time_t horizon = next_point + kYear - kStep;

  // The summer in effect, else the next within a year, else the latest.
  std::optional<Summer> summer;
  if (shown.isdst > 0) {
    summer = Summer{shown, find_change(now, 0, by_daylight), find_change(now, kLastTime, by_daylight)};
  } else if (const std::optional<date_change_t> begins = find_change(now, horizon, by_daylight)) {
    summer = Summer{begins->after, begins, find_change(begins->at, kLastTime, by_daylight)};
  } else if (const std::optional<date_change_t> ends = find_change(now, 0, by_daylight)) {
    summer = summer_ending(*ends, by_daylight);
  }

  const long shift = summer ? shift_of(*summer, by_daylight) : 0;
  const long west = shown.isdst > 0 ? shift - shown.gmtoff : -shown.gmtoff;
  const std::optional<date_change_t> change = find_change(now, next_point, {same_clocks, by_daylight.hints});
  *zone = {.timezone = west,
           .altzone = west - shift,
           .daylight = summer.has_value(),
           .clocks = shown,
           .at = now,
           .until = change ? change->at : next_point};
  copy_text(zone->tzname[0], shown.isdst > 0 && summer ? standard_name(*summer, -west, horizon) : shown.name);
  copy_text(zone->tzname[1], summer ? summer->clocks.name : zone->tzname[0]);
}
