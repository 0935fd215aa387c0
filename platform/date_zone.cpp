#include <optional>

#include "date.h"
#include "platform/common/text.h"

using namespace dorvik;

namespace {

// Shorter than any period of standard or daylight time.
constexpr time_t kStep = time_t{28} * 86400;
constexpr time_t kYear = 13 * kStep;

struct Sample {
  time_t time;
  tm parts;
};

// The first sample from `from` towards `to` at which daylight time is, or is not, in effect.
std::optional<Sample> search(time_t from, time_t to, bool daylight) {
  const time_t step = to >= from ? kStep : -kStep;
  for (Sample sample{from}; step > 0 ? sample.time <= to : sample.time >= to; sample.time += step) {
    if (localtime_r(&sample.time, &sample.parts) != nullptr && (sample.parts.tm_isdst > 0) == daylight) return sample;
  }
  return std::nullopt;
}

// Within the coming year if there is one, else the latest.
std::optional<Sample> nearest(time_t time, bool daylight) {
  const std::optional<Sample> ahead = search(time, time + kYear, daylight);
  return ahead ? ahead : search(time, 0, daylight);
}

}  // namespace

void date_get_zone(date_zone_t *zone) {
  tzset();
  const time_t now = time(nullptr);
  std::optional<Sample> summer = nearest(now, true);
  const Sample standard = nearest(now, false).value_or(summer.value_or(Sample{}));
  *zone = {.timezone = -standard.parts.tm_gmtoff, .altzone = -standard.parts.tm_gmtoff, .daylight = summer.has_value()};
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
