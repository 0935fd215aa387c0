// The two forms in which a zone says when daylight time begins and ends.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

namespace dorvik {

// A change from standard to daylight time, or back, as the clocks make it. Offsets are in seconds east.
struct Transition {
  int32_t time;
  int32_t offset_before;
  int32_t offset_after;
  bool daylight;  // afterwards
};

// What the version-1 data of a zoneinfo file tell.
struct ZoneData {
  std::vector<time_t> changes;  // every moment at which the file has the clocks change, in ascending order
};

// Nothing after a reported failure to open the file, or when it is malformed.
std::optional<ZoneData> read_zoneinfo(const char *path);

// "Mmonth.week.weekday/time".
struct clnt_tz_rule_t {
  int week;     // 5 is the last
  int weekday;  // 0 is Sunday
  int month;    // 0 to 11
  int seconds;  // since midnight
};

struct ZoneRules {
  bool has_daylight;
  clnt_tz_rule_t daylight_begins;
  clnt_tz_rule_t standard_begins;
  int standard_west;  // the offsets, in seconds west
  int daylight_west;
};

// Reads "EST5" or "EST5EDT4,M3.2.0/2,M11.1.0/2"; no other form of a TZ rule.
std::optional<ZoneRules> parse_zone_rules(std::string_view text);

// The moment at which a rule applies in a year, as the clocks show it, counted like a UTC time.
time_t date_from_rule(const clnt_tz_rule_t &rule, int year);

// Every moment, in ascending order, at which the clocks may change by the rules.
std::vector<time_t> change_moments(const ZoneRules &rules);

}  // namespace dorvik
