#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "date.h"
#include "lib/kesp/client/clnt_timezone/zone.h"
#include "platform/common/text.h"

namespace dorvik {
namespace {

namespace chrono = std::chrono;

constexpr int kLastWeek = 5;
constexpr int kMaxHours = 167;
constexpr int kHour = 3600;

// The years before 1970 are never asked about, and the clocks are modelled no further than this.
constexpr int kFirstYear = 1969;
constexpr int kLastYear = 2500;

// A name that the C library shows as it stands, or one in angle brackets, which it shows without them.
std::optional<std::string> zonename_from_str(std::string_view &rest, RuleForm form) {
  const bool quoted = form == RuleForm::kClosing && take_prefix(rest, "<");
  const size_t length = std::min(rest.find_first_of(quoted ? ">" : "0123456789+-,:"), rest.size());
  const std::string_view name = rest.substr(0, length);
  rest.remove_prefix(length);
  if (name.size() < 3 || (quoted && !take_prefix(rest, ">"))) return std::nullopt;
  return std::string(name);
}

// Reads "hours[:minutes[:seconds]]" as seconds.
std::optional<int> tod_from_str(std::string_view &rest) {
  const int sign = rest.starts_with('-') ? -1 : 1;
  const std::optional<int16_t> hours = take_number<int16_t>(rest);
  if (!hours || std::abs(*hours) > kMaxHours) return std::nullopt;
  int seconds = std::abs(*hours) * kHour;
  for (const int unit : {60, 1}) {
    if (take_prefix(rest, ":")) seconds += unit * take_number<uint8_t>(rest).value_or(0);
  }
  return sign * seconds;
}

std::optional<clnt_tz_rule_t> take_rule(std::string_view &rest, RuleForm form) {
  const auto number_after = [&rest](std::string_view mark) {
    return take_prefix(rest, mark) ? take_number<int>(rest) : std::nullopt;
  };
  const int month = number_after(",M").value_or(0);
  const std::optional<int> week = number_after(".");
  const int weekday = number_after(".").value_or(-1);
  // The closing rule may leave out the time, which is then 2:00.
  constexpr int kNone = std::numeric_limits<int>::min();
  const int untimed = form == RuleForm::kClosing ? 2 * kHour : kNone;
  const int seconds = take_prefix(rest, "/") ? tod_from_str(rest).value_or(kNone) : untimed;
  if (month < 1 || month > 12 || !week || weekday < 0 || weekday > 6 || seconds == kNone) return std::nullopt;
  return clnt_tz_rule_t{*week, weekday, month - 1, seconds};
}

time_t new_year(int year) {
  return chrono::sys_seconds(chrono::sys_days(chrono::year(year) / 1 / 1)).time_since_epoch().count();
}

int year_of(time_t time) {
  const time_t bounded = std::clamp(time, new_year(kFirstYear), new_year(kLastYear));
  return static_cast<int>(
      chrono::year_month_day(chrono::floor<chrono::days>(chrono::sys_seconds(chrono::seconds(bounded)))).year());
}

date_clocks_t clocks_of(const ZoneRules &rules, bool daylight) {
  date_clocks_t clocks{.gmtoff = -(daylight ? rules.daylight_west : rules.standard_west), .isdst = daylight ? 1 : 0};
  copy_text(clocks.name, daylight ? rules.daylight_name : rules.standard_name);
  return clocks;
}

// The moments of a year at which daylight and standard time begin. Each rule moves the clocks as those in effect before
// it show the moment.
std::pair<time_t, time_t> changes_in(const ZoneRules &rules, int year) {
  return {date_from_rule(rules.daylight_begins, year) + rules.standard_west,
          date_from_rule(rules.standard_begins, year) + rules.daylight_west};
}

// The C library applies the rules of the year in UTC of the moment that it converts, so the new year may move the
// clocks too, and a summer may span it.
bool daylight_at(const ZoneRules &rules, time_t time) {
  if (!rules.has_daylight) return false;
  const auto [daylight, standard] = changes_in(rules, year_of(time));
  return daylight > standard ? time < standard || time >= daylight : time >= daylight && time < standard;
}

void add_period(std::vector<date_period_t> &periods, time_t from, const date_clocks_t &clocks) {
  if (!periods.empty() && periods.back().clocks.gmtoff == clocks.gmtoff &&
      periods.back().clocks.isdst == clocks.isdst && std::string_view(periods.back().clocks.name) == clocks.name)
    return;
  periods.push_back({from, clocks});
}

// The periods of the rules from `from` on.
void add_periods(const ZoneRules &rules, time_t from, time_t until, std::vector<date_period_t> &periods) {
  add_period(periods, from, clocks_of(rules, daylight_at(rules, std::max(from, new_year(kFirstYear)))));
  if (!rules.has_daylight) return;
  for (int year = year_of(from), last = year_of(until); year <= last; ++year) {
    const auto [daylight, standard] = changes_in(rules, year);
    std::array<time_t, 3> moments{new_year(year), daylight, standard};
    std::ranges::sort(moments);
    for (const time_t moment : moments) {
      if (moment > from && moment >= new_year(year) && moment < new_year(year + 1))
        add_period(periods, moment, clocks_of(rules, daylight_at(rules, moment)));
    }
  }
}

}  // namespace

std::optional<ZoneRules> parse_zone_rules(std::string_view text, RuleForm form) {
  ZoneRules rules{};
  std::optional<std::string> standard_name = zonename_from_str(text, form);
  if (!standard_name) return std::nullopt;
  rules.standard_name = std::move(*standard_name);
  const std::optional<int> standard_west = tod_from_str(text);
  if (!standard_west) return std::nullopt;
  rules.standard_west = *standard_west;
  std::optional<std::string> daylight_name = zonename_from_str(text, form);
  if (!daylight_name) {
    // The rest is the C library's to read.
    if (form == RuleForm::kClosing && !text.empty()) return std::nullopt;
    return rules;
  }
  rules.daylight_name = std::move(*daylight_name);
  const std::optional<int> daylight_west =
      form == RuleForm::kClosing && text.starts_with(',') ? std::optional(*standard_west - kHour) : tod_from_str(text);
  if (!daylight_west) return std::nullopt;
  rules.daylight_west = *daylight_west;
  const std::optional<clnt_tz_rule_t> daylight_begins = take_rule(text, form);
  const std::optional<clnt_tz_rule_t> standard_begins = take_rule(text, form);
  if (!daylight_begins || !standard_begins) return std::nullopt;
  rules.has_daylight = true;
  rules.daylight_begins = *daylight_begins;
  rules.standard_begins = *standard_begins;
  return rules;
}

time_t date_from_rule(const clnt_tz_rule_t &rule, int year) {
  const chrono::year_month month = chrono::year(year) / (rule.month + 1);
  const chrono::weekday weekday(static_cast<unsigned>(rule.weekday));
  const auto week = static_cast<unsigned>(rule.week > 1 && rule.week < kLastWeek ? rule.week : 1);
  const chrono::sys_days day = rule.week == kLastWeek ? chrono::sys_days(month / weekday[chrono::last])
                                                      : chrono::sys_days(month / weekday[week]);
  return chrono::sys_seconds(day).time_since_epoch().count() + rule.seconds;
}

std::vector<date_period_t> modelled_periods(const ZoneData &data, time_t until) {
  std::vector<date_period_t> periods = data.periods;
  // The C library follows the closing rule from the last change that the file lists on, where it lists any.
  if (!data.closing || periods.size() < 2) return periods;
  const time_t from = periods.back().from;
  periods.pop_back();
  add_periods(*data.closing, from, until, periods);
  return periods;
}

std::vector<date_period_t> modelled_periods(const ZoneRules &rules, time_t until) {
  std::vector<date_period_t> periods;
  add_periods(rules, std::numeric_limits<time_t>::min(), until, periods);
  return periods;
}

std::vector<date_period_t> modelled_periods(std::string_view tz, time_t until) {
  take_prefix(tz, ":");
  const std::optional<ZoneRules> rules = parse_zone_rules(tz.empty() ? "UTC0" : tz, RuleForm::kClosing);
  return rules ? modelled_periods(*rules, until) : std::vector<date_period_t>();
}

}  // namespace dorvik
