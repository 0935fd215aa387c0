// Remembers, for all processes of the host, when something was last done.
#pragma once

#include <ctime>

namespace dorvik {

// Whether the marker was set at most `max_age` seconds ago.
bool kesp_marker_check(const char *key, const char *item, time_t max_age);

// Failure is silent: it only makes somebody do the marked thing again.
void kesp_marker_set(const char *key, const char *item);

}  // namespace dorvik
