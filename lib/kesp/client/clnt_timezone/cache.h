#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "clnt_timezone.h"
#include "lib/kesp/client/clnt_timezone/zone.h"

namespace dorvik {

// The zone as it is at present, apart from its transitions, and the moments between which that holds.
struct Today {
  clnt_tz_info_t info;
  time_t from;
  time_t until;
};

// A zone as it was parsed. It has either data from a file or rules.
struct clnt_tz_cache_t {
  std::string tz;  // the value of TZ that named it
  std::optional<ZoneData> data;
  std::optional<ZoneRules> rules;
  std::optional<Today> today;  // learnt on demand, and again as the clock leaves the period it covers
};

// The zone that TZ names now, parsed again only when TZ has changed; null when there is none to be had. Callers hold
// kesp_tz_mutex.
clnt_tz_cache_t *refresh_cache();

}  // namespace dorvik
