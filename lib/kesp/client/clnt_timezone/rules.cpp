#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>
#include <vector>

#include "lib/kesp/client/clnt_timezone/zone.h"
#include "platform/common/text.h"

namespace dorvik {
namespace {

constexpr int kLastWeek = 5;
constexpr int kMaxHours = 167;

// The years whose changes the clocks are searched for, with one on either side.
constexpr int kFirstYear = 1969;
constexpr int kLastYear = 2038;

bool zonename_from_str(std::string_view &rest) {
  const size_t length = std::min(rest.find_first_of("0123456789+-,:"), rest.size());
  rest.remove_prefix(length);
  return length >= 3;
}

// Reads "hours[:minutes[:seconds]]" as seconds.
std::optional<int> tod_from_str(std::string_view &rest) {
  const int sign = rest.starts_with('-') ? -1 : 1;
  const std::optional<int16_t> hours = take_number<int16_t>(rest);
  if (!hours || std::abs(*hours) > kMaxHours) return std::nullopt;
  int seconds = std::abs(*hours) * 3600;
  for (const int unit : {60, 1}) {
    if (take_prefix(rest, ":")) seconds += unit * take_number<uint8_t>(rest).value_or(0);
  }
  return sign * seconds;
}

std::optional<clnt_tz_rule_t> take_rule(std::string_view &rest) {
  const auto number_after = [&rest](std::string_view mark) {
    return take_prefix(rest, mark) ? take_number<int>(rest) : std::nullopt;
  };
  const int month = number_after(",M").value_or(0);
  const std::optional<int> week = number_after(".");
  const int weekday = number_after(".").value_or(-1);
  const std::optional<int> seconds = take_prefix(rest, "/") ? tod_from_str(rest) : std::nullopt;
  if (month < 1 || month > 12 || !week || weekday < 0 || weekday > 6 || !seconds) return std::nullopt;
  return clnt_tz_rule_t{*week, weekday, month - 1, *seconds};
}

}  // namespace

std::optional<ZoneRules> parse_zone_rules(std::string_view text) {
  // The names are only checked: the C library has read them too.
  if (!zonename_from_str(text)) return std::nullopt;
  const std::optional<int> standard_west = tod_from_str(text);
  if (!standard_west) return std::nullopt;
  if (!zonename_from_str(text)) return ZoneRules{.standard_west = *standard_west};
  const std::optional<int> daylight_west = tod_from_str(text);
  if (!daylight_west) return std::nullopt;
  const std::optional<clnt_tz_rule_t> daylight_begins = take_rule(text);
  const std::optional<clnt_tz_rule_t> standard_begins = take_rule(text);
  if (!daylight_begins || !standard_begins) return std::nullopt;
  return ZoneRules{true, *daylight_begins, *standard_begins, *standard_west, *daylight_west};
}

time_t date_from_rule(const clnt_tz_rule_t &rule, int year) {
  namespace chrono = std::chrono;
  const chrono::year_month month = chrono::year(year) / (rule.month + 1);
  const chrono::weekday weekday(static_cast<unsigned>(rule.weekday));
  const auto week = static_cast<unsigned>(rule.week > 1 && rule.week < kLastWeek ? rule.week : 1);
  const chrono::sys_days day = rule.week == kLastWeek ? chrono::sys_days(month / weekday[chrono::last])
                                                      : chrono::sys_days(month / weekday[week]);
  return chrono::sys_seconds(day).time_since_epoch().count() + rule.seconds;
}

std::vector<time_t> change_moments(const ZoneRules &rules) {
  if (!rules.has_daylight) return {};
  namespace chrono = std::chrono;
  std::vector<time_t> moments;
  for (int year = kFirstYear; year <= kLastYear; ++year) {
    // Each rule moves the clocks as those in effect before it show the moment. The C library applies the rules of the
    // year in UTC of the moment that it converts, so the new year may move them too.
    moments.push_back(chrono::sys_seconds(chrono::sys_days(chrono::year(year) / 1 / 1)).time_since_epoch().count());
    moments.push_back(date_from_rule(rules.daylight_begins, year) + rules.standard_west);
    moments.push_back(date_from_rule(rules.standard_begins, year) + rules.daylight_west);
  }
  std::ranges::sort(moments);
  return moments;
}

}  // namespace dorvik
