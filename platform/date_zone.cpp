#include <time.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string_view>

#include "date.h"
#include "platform/common/text.h"

using namespace dorvik;

namespace {

// Shorter than any period of standard or daylight time. Besides the present moment only the points of a fixed grid of
// this step are sampled, so that the description stays the same from one grid point or change of the clocks to the
// next, and can be kept for that long.
constexpr time_t kStep = time_t{28} * 86400;
constexpr time_t kYear = 13 * kStep;

// The step at which the clocks are looked at for a change. One that they undo within a step goes unseen: only the
// zone's own data can tell of it.
constexpr time_t kDay = 86400;

struct Sample {
  time_t time;
  tm parts;
};

// The grid point after `time`, or the one before it; never `time` itself.
time_t next_point(time_t time, bool ahead) {
  const time_t below = time - (time % kStep + kStep) % kStep;
  if (ahead) return below + kStep;
  return below == time ? time - kStep : below;
}

// The first sample from `from` towards `to` at which daylight time is, or is not, in effect.
std::optional<Sample> search(time_t from, time_t to, bool daylight) {
  const bool ahead = to >= from;
  for (Sample sample{from}; ahead ? sample.time <= to : sample.time >= to;
       sample.time = next_point(sample.time, ahead)) {
    if (localtime_r(&sample.time, &sample.parts) != nullptr && (sample.parts.tm_isdst > 0) == daylight) return sample;
  }
  return std::nullopt;
}

// Within the coming year if there is one, else the latest.
std::optional<Sample> nearest(time_t time, bool daylight) {
  const std::optional<Sample> ahead = search(time, time + kYear, daylight);
  return ahead ? ahead : search(time, 0, daylight);
}

bool same_clocks(const tm &a, const tm &b) {
  return a.tm_gmtoff == b.tm_gmtoff && a.tm_isdst == b.tm_isdst &&
         std::string_view(or_empty(a.tm_zone)) == or_empty(b.tm_zone);
}

// The first second after `from` at which the clocks show another offset, daylight flag or name, but for one that they
// show for less than a day; `to` at the latest.
time_t next_change(time_t from, time_t to) {
  tm start{};
  localtime_r(&from, &start);
  const auto changed = [&start](time_t time) {
    tm parts{};
    return localtime_r(&time, &parts) == nullptr || !same_clocks(parts, start);
  };
  for (time_t same = from, probe = std::min(from + kDay, to);; same = probe, probe = std::min(probe + kDay, to)) {
    if (changed(probe)) {
      while (probe - same > 1) {
        const time_t middle = same + (probe - same) / 2;
        (changed(middle) ? probe : same) = middle;
      }
      return probe;
    }
    if (probe == to) return to;
  }
}

}  // namespace

void date_get_zone(date_zone_t *zone) {
  tzset();
  const time_t now = time(nullptr);
  std::optional<Sample> summer = nearest(now, true);
  const Sample standard = nearest(now, false).value_or(summer.value_or(Sample{}));
  *zone = {.timezone = -standard.parts.tm_gmtoff,
           .altzone = -standard.parts.tm_gmtoff,
           .daylight = summer.has_value(),
           .at = now,
           .until = next_change(now, next_point(now, true))};
  copy_text(zone->tzname[0], or_empty(standard.parts.tm_zone));
  copy_text(zone->tzname[1], zone->tzname[0]);

  // The shift is measured against the standard time before it, because a zone that gave daylight time up may have kept
  // its offset. A summer that began together with a change of that offset shows none: an earlier one does.
  while (summer && zone->altzone == zone->timezone) {
    const std::optional<Sample> winter = search(summer->time, 0, false);
    zone->altzone -= summer->parts.tm_gmtoff - winter.value_or(standard).parts.tm_gmtoff;
    copy_text(zone->tzname[1], or_empty(summer->parts.tm_zone));
    summer = winter ? search(winter->time, 0, true) : std::nullopt;
  }
}
