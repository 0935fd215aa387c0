#include "date.h"

#include <sys/time.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include "platform/common/text.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

constexpr time_t kNow = 1;
constexpr size_t kTokenSize = 64;

// In these shapes "0" stands for a digit and "+" for either sign.
constexpr std::string_view kDateShape = "0000-00-00";
constexpr std::string_view kUtcShape = "0000-00-00T00:00:00Z";
constexpr std::string_view kOffsetShape = "0000-00-00T00:00:00+00:00";

bool has_shape(std::string_view word, std::string_view shape) {
  return std::equal(word.begin(), word.end(), shape.begin(), shape.end(), [](char c, char wanted) {
    if (wanted == '0') return c >= '0' && c <= '9';
    return c == wanted || (wanted == '+' && c == '-');
  });
}

int number_at(std::string_view word, size_t position, size_t digits = 2) {
  int number = 0;
  for (const char digit : word.substr(position, digits)) number = number * 10 + (digit - '0');
  return number;
}

// The C library takes February 30 for a day of March: a real moment is one that it leaves as it is.
std::optional<time_t> utc_time_of(const tm &parts) {
  tm normal = parts;
  const time_t time = timegm(&normal);
  const bool real = normal.tm_mon == parts.tm_mon && normal.tm_mday == parts.tm_mday &&
                    normal.tm_hour == parts.tm_hour && normal.tm_min == parts.tm_min;
  return real ? std::optional(time) : std::nullopt;
}

std::optional<time_t> parse(std::string_view word) {
  if (word == "<now>") return kNow;
  const bool has_offset = has_shape(word, kOffsetShape);
  if (!has_offset && !has_shape(word, kUtcShape) && !has_shape(word, kDateShape)) return std::nullopt;

  tm parts{};
  parts.tm_year = number_at(word, 0, 4) - 1900;
  parts.tm_mon = number_at(word, 5) - 1;
  parts.tm_mday = number_at(word, 8);
  if (word.size() == kDateShape.size()) {
    parts.tm_isdst = -1;
    return utc_time_of(parts) ? std::optional(mktime(&parts)) : std::nullopt;
  }

  parts.tm_hour = number_at(word, 11);
  parts.tm_min = number_at(word, 14);
  parts.tm_sec = number_at(word, 17);
  const std::optional<time_t> time = utc_time_of(parts);
  if (!time || !has_offset) return time;
  const time_t hours = number_at(word, 20);
  const time_t minutes = number_at(word, 23);
  if (hours > 23 || minutes > 59) return std::nullopt;
  return *time + (word[19] == '-' ? 60 : -60) * (hours * 60 + minutes);
}

const char *format_token(char (&token)[kTokenSize], time_t time, bool with_time_of_day) {
  tm parts{};
  if (date_get_localtime(&time, &parts) == nullptr) return "<invalid>";
  size_t length = strftime(token, kTokenSize, "%F", &parts);
  if (with_time_of_day) {
    length += strftime(token + length, kTokenSize - length, "T%T", &parts);
    const long minutes = std::labs(parts.tm_gmtoff) / 60;
    std::snprintf(token + length, kTokenSize - length, "%c%02ld:%02ld", parts.tm_gmtoff < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
  }
  return token;
}

}  // namespace

void date_get_timeval(timeval *now) { gettimeofday(now, nullptr); }

tm *date_get_localtime(const time_t *time, tm *parts) {
  // localtime_r alone would miss a change of TZ.
  tzset();
  return localtime_r(time, parts);
}

tm *date_get_gmtime(const time_t *time, tm *parts) { return gmtime_r(time, parts); }

const char *date_fmt_token_date(time_t time) {
  static thread_local char token[kTokenSize];
  return format_token(token, time, false);
}

const char *date_fmt_token_date_time(time_t time) {
  static thread_local char token[kTokenSize];
  return format_token(token, time, true);
}

tbs_status_t date_str_to_time(const char *word, time_t *time) {
  const std::optional<time_t> parsed = parse(or_empty(word));
  if (!parsed) return TBS_ST_INVALID;
  *time = *parsed;
  return TBS_ST_OK;
}
