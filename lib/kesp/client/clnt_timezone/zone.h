// The two forms in which a zone says what its clocks show: a zoneinfo file, or a rule.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "date.h"

namespace dorvik {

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
  std::string standard_name;
  std::string daylight_name;
};

// TZ itself is read as "EST5" or "EST5EDT4,M3.2.0/2,M11.1.0/2", and in no other form. The rule that closes a zoneinfo
// file may also put its names in angle brackets, and leave out the daylight offset, an hour ahead, and the times, 2:00.
enum class RuleForm { kVariable, kClosing };

std::optional<ZoneRules> parse_zone_rules(std::string_view text, RuleForm form);

// The moment at which a rule applies in a year, as the clocks show it, counted like a UTC time.
time_t date_from_rule(const clnt_tz_rule_t &rule, int year);

// What a zoneinfo file tells: the clocks that each of its periods shows, from its 64-bit data where it has them, and
// the rule that the clocks follow from the start of its last period on, where it closes with one.
struct ZoneData {
  std::vector<date_period_t> periods;
  std::optional<ZoneRules> closing;
};

// No periods when the file is malformed; nothing when it cannot be opened, which is reported unless `quiet`.
std::optional<ZoneData> read_zoneinfo(const char *path, bool quiet);

// What a file or a rule tells of the clocks, as far as the year in which `until` lies, to at most the year 2500: the
// last period stands for all time after it.
std::vector<date_period_t> modelled_periods(const ZoneData &data, time_t until);
std::vector<date_period_t> modelled_periods(const ZoneRules &rules, time_t until);

// What TZ's own text tells of the clocks where it names no zone whose periods could be read: the C library reads it
// then as a rule, in the form of a file's closing rule, and an empty one as UTC. Nothing where it reads no such rule.
std::vector<date_period_t> modelled_periods(std::string_view tz, time_t until);

}  // namespace dorvik
