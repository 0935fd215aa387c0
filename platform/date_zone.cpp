#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <limits>
#include <numeric>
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

// The clocks' record is searched at least as far as the times that a zone's version-1 data can give.
constexpr time_t kLastTime = INT32_MAX;

// Beyond that the clocks follow a rule that repeats every year.
constexpr time_t kTwoYears = 731 * kDay;

// The clock may stand anywhere in time_t: moments on either side of it stop at its ends.
time_t later(time_t time, time_t by) {
  return time > std::numeric_limits<time_t>::max() - by ? std::numeric_limits<time_t>::max() : time + by;
}
time_t earlier(time_t time, time_t by) {
  return time < std::numeric_limits<time_t>::min() + by ? std::numeric_limits<time_t>::min() : time - by;
}

// The point of the grid at or before `time`, or the first moment of time_t where that lies before it.
time_t floor_to(time_t time, time_t step) { return earlier(time, (time % step + step) % step); }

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

std::span<const date_period_t> periods_of(const date_model_t &model) { return {model.periods, model.count}; }

// What a model says that the clocks show at a time.
const date_clocks_t &modelled_at(std::span<const date_period_t> periods, time_t time) {
  const auto next = std::ranges::upper_bound(periods, time, {}, &date_period_t::from);
  return next == periods.begin() ? next->clocks : std::prev(next)->clocks;
}

// What counts as a change, and where the clocks are read: the process's own, or a model that they were found to show.
struct Search {
  bool (*same)(const date_clocks_t &, const date_clocks_t &);
  std::span<const date_period_t> model;
  bool trusted;

  date_clocks_t at(time_t time) const { return trusted ? modelled_at(model, time) : clocks_at(time); }
};

std::optional<date_change_t> change_at(time_t time, const Search &search) {
  const date_change_t change{time, search.at(earlier(time, 1)), search.at(time)};
  if (search.same(change.before, change.after)) return std::nullopt;
  return change;
}

// The first change in (low, high], or with `ahead` false the last. Between the two ends the clocks are halved down to
// a change when they differ; the start of a period of the model can give one that they hide, or one nearer.
std::optional<time_t> change_between(time_t low, time_t high, const date_clocks_t &at_low, const date_clocks_t &at_high,
                                     bool ahead, const Search &search) {
  std::optional<time_t> found;
  if (!search.same(at_low, at_high)) {
    const date_clocks_t &kept = ahead ? at_low : at_high;
    time_t like = ahead ? low : high;
    time_t unlike = ahead ? high : low;
    while (std::abs(unlike - like) > 1) {
      const time_t middle = std::midpoint(like, unlike);
      (search.same(clocks_at(middle), kept) ? like : unlike) = middle;
    }
    found = ahead ? unlike : like;
  }
  const auto first = std::ranges::upper_bound(search.model, low, {}, &date_period_t::from);
  const auto last = std::ranges::upper_bound(search.model, high, {}, &date_period_t::from);
  const auto nearer = [&found, ahead](time_t hint) { return !found || (ahead ? hint < *found : hint > *found); };
  const auto hinted = [&](const date_period_t &hint) {
    return nearer(hint.from) && change_at(hint.from, search).has_value();
  };
  if (ahead) {
    const auto hint = std::find_if(first, last, hinted);
    if (hint != last) found = hint->from;
  } else {
    const auto hint = std::find_if(std::make_reverse_iterator(last), std::make_reverse_iterator(first), hinted);
    if (hint.base() != first) found = hint->from;
  }
  return found;
}

// The model's first change in (from, to], or with `to` before `from` its last one in (to, from].
std::optional<date_change_t> modelled_change(time_t from, time_t to, const Search &search) {
  const std::span<const date_period_t> periods = search.model;
  const auto change_into = [&search, periods](auto period) -> std::optional<date_change_t> {
    if (period == periods.begin() || search.same(std::prev(period)->clocks, period->clocks)) return std::nullopt;
    return date_change_t{period->from, std::prev(period)->clocks, period->clocks};
  };
  auto period = std::ranges::upper_bound(periods, std::min(from, to), {}, &date_period_t::from);
  if (to >= from) {
    for (; period != periods.end() && period->from <= to; ++period) {
      if (const std::optional<date_change_t> change = change_into(period)) return change;
    }
    return std::nullopt;
  }
  std::optional<date_change_t> latest;
  for (; period != periods.end() && period->from <= from; ++period) {
    if (const std::optional<date_change_t> change = change_into(period)) latest = change;
  }
  return latest;
}

// The first change after `from` up to `to`, or with `to` before `from` the last one after `to` up to `from`.
std::optional<date_change_t> find_change(time_t from, time_t to, const Search &search) {
  if (search.trusted) return modelled_change(from, to, search);
  const bool ahead = to >= from;
  time_t here = from;
  date_clocks_t at_here = clocks_at(here);
  while (here != to) {
    time_t there = ahead ? std::min(later(floor_to(here, kDay), kDay), to) : std::max(floor_to(here - 1, kDay), to);
    // Beyond the years of a record the clocks follow a rule that repeats every year, or show one time for good: a
    // search that has gone two years past them without a change goes on from their nearer end. So no search walks
    // further a day at a time than those years and two years on either side, wherever it starts.
    if (!ahead && here > kLastTime && from - here > kTwoYears) there = std::max(kLastTime, to);
    if (ahead && here < 0 && here - from > kTwoYears) there = std::min(time_t{0}, to);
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

// The clocks are looked at back to 1970, or two years back from a present before it: `first`.
Summer summer_ending(const date_change_t &ends, time_t first, const Search &daylight) {
  return {ends.before, ends.at > first ? find_change(ends.at - 1, first, daylight) : std::nullopt, ends};
}

// The seconds that a summer puts the clocks ahead: what the change into it moved them, else the change out of it. A
// summer that began and ended with changes of the standard offset shows neither, and an earlier one's counts.
long shift_of(Summer summer, time_t first, const Search &daylight) {
  for (;;) {
    if (summer.begins && summer.begins->after.gmtoff != summer.begins->before.gmtoff)
      return summer.begins->after.gmtoff - summer.begins->before.gmtoff;
    if (summer.ends && summer.ends->before.gmtoff != summer.ends->after.gmtoff)
      return summer.ends->before.gmtoff - summer.ends->after.gmtoff;
    if (!summer.begins || summer.begins->at <= first) return 0;
    const std::optional<date_change_t> before = find_change(summer.begins->at - 1, first, daylight);
    if (!before) return 0;
    summer = summer_ending(*before, first, daylight);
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

int date_model_agrees(date_model_t model, time_t from, time_t to) {
  const std::span<const date_period_t> periods = periods_of(model);
  if (periods.empty()) return 0;
  tzset();
  const auto agrees_at = [periods](time_t time) { return same_clocks(clocks_at(time), modelled_at(periods, time)); };
  auto period = std::ranges::upper_bound(periods, from, {}, &date_period_t::from);
  if (period != periods.begin()) --period;
  for (; period != periods.end() && (period->from <= to || period == periods.begin()); ++period) {
    const auto next = std::next(period);
    const time_t low = period == periods.begin() ? from : std::max(from, period->from);
    const time_t high = next == periods.end() ? to : std::min(to, earlier(next->from, 1));
    if (low > high) continue;
    if (!agrees_at(low) || !agrees_at(std::midpoint(low, high)) || !agrees_at(high)) return 0;
  }
  time_t point = floor_to(from, kStep);
  if (point < from) point = later(point, kStep);
  for (; point <= to; point = later(point, kStep)) {
    if (!agrees_at(point)) return 0;
    if (point == std::numeric_limits<time_t>::max()) break;
  }
  return 1;
}

int date_find_daylight_change(time_t from, time_t to, date_model_t model, date_change_t *change) {
  const std::optional<date_change_t> found =
      find_change(from, to, {same_daylight, periods_of(model), model.trusted != 0});
  if (found) *change = *found;
  return found ? 1 : 0;
}

void date_get_zone(date_model_t model, date_zone_t *zone) {
  tzset();
  const Search by_daylight{same_daylight, periods_of(model), model.trusted != 0};
  const time_t now = time(nullptr);
  const date_clocks_t shown = by_daylight.at(now);
  const time_t next_point = later(floor_to(now, kStep), kStep);
  const time_t horizon = later(next_point, kYear - kStep);
  const time_t last = std::max(kLastTime, horizon);
  const time_t first = now >= 0 ? 0 : earlier(now, kTwoYears);

  // The summer in effect, else the next within a year, else the latest.
  std::optional<Summer> summer;
  if (shown.isdst > 0) {
    summer = Summer{shown, find_change(now, first, by_daylight), find_change(now, last, by_daylight)};
  } else if (const std::optional<date_change_t> begins = find_change(now, horizon, by_daylight)) {
    summer = Summer{begins->after, begins, find_change(begins->at, last, by_daylight)};
  } else if (const std::optional<date_change_t> ends = find_change(now, first, by_daylight)) {
    summer = summer_ending(*ends, first, by_daylight);
  }

  const long shift = summer ? shift_of(*summer, first, by_daylight) : 0;
  const long west = shown.isdst > 0 ? shift - shown.gmtoff : -shown.gmtoff;
  const std::optional<date_change_t> change =
      find_change(now, next_point, {same_clocks, by_daylight.model, by_daylight.trusted});
  *zone = {.timezone = west,
           .altzone = west - shift,
           .daylight = summer.has_value(),
           .clocks = shown,
           .at = now,
           .until = change ? change->at : next_point};
  copy_text(zone->tzname[0], shown.isdst > 0 && summer ? standard_name(*summer, -west, horizon) : shown.name);
  copy_text(zone->tzname[1], summer ? summer->clocks.name : zone->tzname[0]);
}
