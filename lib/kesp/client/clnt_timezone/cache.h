#pragma once

#include <string>

#include "lib/kesp/client/clnt_timezone/zone.h"

namespace dorvik {

// A zone as it was parsed. It has either transitions or rules.
struct clnt_tz_cache_t {
  std::string tz;  // the value of TZ that named it
  std::optional<std::vector<Transition>> transitions;
  std::optional<ZoneRules> rules;
  time_t file_time;
};

// The zone that TZ names now, parsed again only when that or its file has changed; null when there is none to be had.
// Callers hold kesp_tz_mutex.
const clnt_tz_cache_t *refresh_cache();

}  // namespace dorvik
