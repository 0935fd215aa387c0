#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "clnt_timezone.h"
#include "date.h"
#include "lib/kesp/client/clnt_timezone/zone.h"

namespace dorvik {

// What the clocks showed at a moment, as far as something kept rests on it: any name will do unless `named`.
struct Seen {
  time_t time;
  date_clocks_t clocks;
  bool named;
};

// The zone as it is at present, apart from its transitions, and the moments between which that holds.
struct Today {
  clnt_tz_info_t info;
  date_clocks_t shown;  // what the clocks showed when it was learnt, and show until it ends
  time_t from;
  time_t until;
  // The summer that it describes lies between the model's changes of daylight time on either side of the present:
  // what the clocks showed next to them when it was learnt.
  std::array<Seen, 4> summer_seen;
  size_t summer_seen_count;
};

// A year's first change into each of standard and daylight time that the clocks show from its first day on.
struct YearChanges {
  std::optional<date_change_t> standard;
  std::optional<date_change_t> daylight;
};

// A zone as it was parsed. It has either data from a file, none where the file could not be read, or rules.
struct clnt_tz_cache_t {
  std::string tz;  // the value of TZ that named it
  std::optional<ZoneData> data;
  std::optional<ZoneRules> rules;
  std::vector<date_period_t> model;  // what the file or rule tells of the clocks, up to `modelled_until`
  time_t modelled_until;
  bool history_agrees;         // whether the clocks showed the model over the years of a record, when last looked at
  std::optional<Today> today;  // learnt on demand, and again as the clock leaves the period it covers
  std::optional<std::optional<date_change_t>> last;  // the clocks' last change between the two; learnt on demand
  std::array<std::optional<YearChanges>, CLNT_TZ_LAST_YEAR - CLNT_TZ_FIRST_YEAR + 1> years;  // learnt on demand
};

// The zone that TZ names now, parsed again only when TZ has changed or after forget_cache; null when there is none to
// be had. Callers hold kesp_tz_mutex.
clnt_tz_cache_t *refresh_cache();
void forget_cache();

// The file that the C library reads while TZ is unset.
inline constexpr char kHostZoneFile[] = "/etc/localtime";

}  // namespace dorvik
