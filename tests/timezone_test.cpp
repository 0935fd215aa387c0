#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <ios>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clnt_timezone.h"
#include "kesp_clnt.h"
#include "platform/common/scope.h"
#include "tbs_status.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

using Timezone = LibraryTest;
namespace fs = std::filesystem;

constexpr char kFromData[] = "Successfully refreshed TZ cache from data.\n";

// The words of a zoneinfo file.
std::string big_endian(const Words &data) {
  const Words swapped_data = swapped(data);
  return {reinterpret_cast<const char *>(swapped_data.data()), swapped_data.size() * 4};
}

// Null for TZ unset.
clnt_tz_info_t zone_in(const char *tz, int year) {
  if (tz == nullptr) {
    unsetenv("TZ");
  } else {
    setenv("TZ", tz, 1);
  }
  clnt_tz_info_t *made = nullptr;
  clnt_tz_info_t zone{};
  EXPECT_EQ(clnt_tz_get_info(year, &made), CLNT_TZ_OK);
  clnt_tz_copy(made, &zone);
  clnt_tz_free_info(&made);
  return zone;
}

// "offset bias standard daylight", with "-" for what is not valid and "*" while daylight time is in effect.
std::string summary(const clnt_tz_info_t &zone) {
  time_t offset = 0;
  time_t bias = 0;
  char names[2][CLNT_TZ_NAME_SIZE];
  int defined = 0;
  int daylight = 0;
  clnt_tz_offset(&zone, &offset);
  clnt_tz_st_name(&zone, names[0]);
  clnt_tz_dt_defined(&zone, &defined);
  clnt_tz_daylight(&zone, &daylight);
  const bool has_bias = clnt_tz_bias(&zone, &bias) == CLNT_TZ_OK;
  const bool has_name = clnt_tz_dt_name(&zone, names[1]) == CLNT_TZ_OK;
  EXPECT_EQ(defined, has_bias);
  return std::to_string(offset) + " " + (has_bias ? std::to_string(bias) : "-") + " " + names[0] + " " +
         (has_name ? names[1] : "-") + (daylight ? "*" : "");
}

std::string clock_text(const tm &parts) {
  char formatted[32];
  strftime(formatted, sizeof formatted, "%a %F %T;", &parts);
  return formatted;
}

// The start of daylight time, then that of standard time, as far as they are valid.
std::string transitions(const clnt_tz_info_t &zone) {
  std::string both;
  for (const auto get : {clnt_tz_dt_trans, clnt_tz_st_trans}) {
    clnt_tz_date_t d{};
    if (get(&zone, &d) != CLNT_TZ_OK) continue;
    const auto i = [](uint32_t field) { return static_cast<int>(field); };
    both += clock_text({i(d.second), i(d.minute), i(d.hour), i(d.day), i(d.month), i(d.year), i(d.weekday)});
  }
  return both;
}

// Whether each transition whose flag is clear is a zero date, never that of another year.
bool invalid_transitions_are_zero(const clnt_tz_info_t &zone) {
  const clnt_tz_date_t zero{};
  const auto zero_unless = [&zone, &zero](uint32_t flag, const clnt_tz_date_t &date) {
    return (zone.flags & flag) != 0 || std::memcmp(&date, &zero, sizeof zero) == 0;
  };
  return zero_unless(CLNT_TZ_ST_TRANS_VALID, zone.st_trans) && zero_unless(CLNT_TZ_DT_TRANS_VALID, zone.dt_trans);
}

// The same from zdump, which lists the last second before each change and the first after it.
std::string zdump_transitions(const std::string &tz, int year) {
  const std::string command = "zdump -V -c " + std::to_string(year) + "," + std::to_string(year + 1) + " " + tz;
  const std::unique_ptr<FILE, ReleaseWith<pclose>> listing(popen(command.c_str(), "r"));
  std::string leaving[2];
  char before[256];
  char after[256];
  while (std::fgets(before, sizeof before, listing.get()) != nullptr &&
         std::fgets(after, sizeof after, listing.get()) != nullptr) {
    tm parts{};
    strptime(std::strstr(before, " = "), " = %a %b %d %T %Y", &parts);
    ++parts.tm_sec;
    timegm(&parts);
    leaving[std::strstr(before, "isdst=1") != nullptr] = clock_text(parts);
  }
  return leaving[0] + leaving[1];
}

tm clocks_at(time_t time) {
  tm parts{};
  localtime_r(&time, &parts);
  return parts;
}

// The same from the process's own clocks, looked at an hour apart: the first change into daylight and into standard
// time from the year's start on, each as the clocks show it just before, with the change taken as one hour.
std::string clock_transitions(int year, bool daylight_too = true, bool standard_too = true) {
  tm first_day{.tm_mday = 1, .tm_year = year - 1900};
  const time_t start = timegm(&first_day);
  bool seen[2] = {};
  std::string leaving[2];
  for (time_t hour = start - 2 * 86400; hour < start + 368 * 86400; hour += 3600) {
    if (clocks_at(hour).tm_isdst == clocks_at(hour + 3600).tm_isdst) continue;
    time_t before = hour;
    time_t after = hour + 3600;
    while (after - before > 1) {
      const time_t middle = before + (after - before) / 2;
      (clocks_at(middle).tm_isdst == clocks_at(before).tm_isdst ? before : after) = middle;
    }
    const tm old_clocks = clocks_at(before);
    const tm new_clocks = clocks_at(after);
    time_t wall_clock = after + new_clocks.tm_gmtoff;
    if (new_clocks.tm_gmtoff != old_clocks.tm_gmtoff)
      wall_clock += new_clocks.tm_gmtoff > old_clocks.tm_gmtoff ? -3600 : 3600;
    const bool daylight = new_clocks.tm_isdst > 0;
    if (wall_clock < start || std::exchange(seen[daylight], true)) continue;
    tm shown{};
    gmtime_r(&wall_clock, &shown);
    if (shown.tm_year == year - 1900) leaving[daylight] = clock_text(shown);
  }
  return (daylight_too ? leaving[1] : "") + (standard_too ? leaving[0] : "");
}

// Whether a record describes what the process's clocks show now, and no change in the year that they do not make.
testing::AssertionResult agrees_with_clocks(const clnt_tz_info_t &zone, int year) {
  const tm now = clocks_at(time(nullptr));
  const bool daylight = (zone.flags & CLNT_TZ_DAYLIGHT) != 0;
  const time_t west = zone.offset + (daylight ? zone.bias : 0);
  const std::string_view name = daylight ? zone.dt_name : zone.st_name;
  if (daylight != (now.tm_isdst > 0) || west != -now.tm_gmtoff / 60 || name != now.tm_zone) {
    return testing::AssertionFailure() << summary(zone) << " where the clocks show " << -now.tm_gmtoff / 60 << " "
                                       << now.tm_zone << (now.tm_isdst > 0 ? "*" : "");
  }
  const std::string made =
      clock_transitions(year, (zone.flags & CLNT_TZ_DT_TRANS_VALID) != 0, (zone.flags & CLNT_TZ_ST_TRANS_VALID) != 0);
  if (transitions(zone) != made) {
    return testing::AssertionFailure() << "changes " << transitions(zone) << " where the clocks change " << made;
  }
  return testing::AssertionSuccess();
}

// The record of a zone read anew, by the C library as by the cache.
Words fresh_answer(const char *tz, int year) {
  zone_in("UTC", year);
  return encode(xdr_clnt_tz_info_t, zone_in(tz, year));
}

TEST_F(Timezone, NamedZonesAgreeWithZdump) {
  const struct {
    const char *tz;
    int year;
    const char *summary;
    bool has_transitions;
  } cases[] = {
      {"America/New_York", 2007, "300 -60 EST EDT", true},     {"Europe/Berlin", 2037, "-60 -60 CET CEST", true},
      {"Australia/Sydney", 1972, "-600 -60 AEST AEDT*", true}, {"America/Santiago", 2024, "240 -60 -04 -03*", true},
      {"Asia/Kolkata", 2020, "-330 - IST -", false},           {"America/Sao_Paulo", 2010, "180 -60 -03 -02", true},
      {"America/Sao_Paulo", 2025, "180 - -03 -", false},       {"Europe/Istanbul", 2010, "-180 -60 +03 EEST", true},
      {"Europe/Samara", 2005, "-240 -60 +04 +04", true},       {"Asia/Khandyga", 2004, "-540 -60 +09 +11", true},
      {"Europe/Dublin", 2026, "-60 60 IST GMT*", true},        {"UTC", 2000, "0 - UTC -", false},
  };
  for (const auto &expected : cases) {
    SCOPED_TRACE(expected.tz);
    const clnt_tz_info_t zone = zone_in(expected.tz, expected.year);
    EXPECT_EQ(summary(zone), expected.summary);
    EXPECT_EQ(transitions(zone), zdump_transitions(expected.tz, expected.year));
    EXPECT_EQ(transitions(zone).empty(), !expected.has_transitions);
    EXPECT_TRUE(invalid_transitions_are_zero(zone));

    // The C library's own variables follow whatever was converted last.
    for (const int other_year : {1971, 2037}) zone_in(expected.tz, other_year);
    const Words kept = encode(xdr_clnt_tz_info_t, zone_in(expected.tz, expected.year));
    EXPECT_TRUE(in_child_process([&expected, &kept] { return fresh_answer(expected.tz, expected.year) == kept; }));
  }
}

TEST_F(Timezone, NewStandardOffsetIsNoTransition) { EXPECT_EQ(transitions(zone_in("Europe/Moscow", 2014)), ""); }

TEST_F(Timezone, Rules) {
  const struct {
    std::string tz;
    std::string summary;
    const char *transitions;
  } cases[] = {
      {"AAA5BBB4,M3.2.0/2,M11.1.0/2", "300 -60 AAA BBB", "Sun 2007-03-11 02:00:00;Sun 2007-11-04 02:00:00;"},
      {"AAA-1BBB-1:30,M2.5.4/1:02:03,M9.5.0/26", "-60 -30 AAA BBB", "Thu 2007-02-22 01:02:03;Mon 2007-10-01 02:00:00;"},
      // A time of day that carries the change into another year makes no transition of this one.
      {"AAA5BBB4,M3.2.0/2,M12.5.0/167", "300 -60 AAA BBB", "Sun 2007-03-11 02:00:00;"},
      {"AAA5BBB4,M1.1.0/-167,M11.1.0/2", "300 -60 AAA BBB*", "Sun 2007-11-04 02:00:00;"},
      {"AAA5", "300 - AAA -", ""},
      {"AAA5BBB4,M3.2.0,M11.1.0", "300 -60 AAA BBB", ""},
      {"AAA5<-04>4,M3.2.0/2,M11.1.0/2", "300 -60 AAA -04", ""},
      {"AAA5BBB4,J60/2,J300/2", "300 -60 AAA BBB", ""},
      {std::string(70, 'A') + "5", "300 - " + std::string(63, 'A') + " -", ""},
  };
  for (const auto &expected : cases) {
    SCOPED_TRACE(expected.tz);
    const clnt_tz_info_t zone = zone_in(expected.tz.c_str(), 2007);
    EXPECT_EQ(summary(zone), expected.summary);
    EXPECT_EQ(transitions(zone), expected.transitions);
    EXPECT_TRUE(invalid_transitions_are_zero(zone));
  }
}

std::string system_zone(const char *name) {
  std::ifstream file(std::string("/usr/share/zoneinfo/") + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

time_t utc(const char *moment) {
  tm parts{};
  strptime(moment, "%FT%T", &parts);
  return timegm(&parts);
}

struct Moment {
  const char *tz;
  int year;
  const char *moment;
  const char *summary;  // null where only the clocks tell
};

// Asks at each moment in turn: each answer, given after the one before, is the one that a process which has asked
// nothing before gets.
void expect_fresh_answers(std::span<const Moment> moments) {
  for (const Moment &expected : moments) {
    SCOPED_TRACE(std::string(expected.tz) + " at " + expected.moment);
    set_clock(utc(expected.moment));
    const clnt_tz_info_t zone = zone_in(expected.tz, expected.year);
    if (expected.summary != nullptr) {
      EXPECT_EQ(summary(zone), expected.summary);
    }
    EXPECT_TRUE(agrees_with_clocks(zone, expected.year));
    EXPECT_EQ(fresh_answer(expected.tz, expected.year), encode(xdr_clnt_tz_info_t, zone));
  }
}

TEST_F(Timezone, PresentMomentFollowsTheClock) {
  constexpr char kRule[] = "AAA5BBB4,M3.2.0/2,M11.1.0/2";
  const Moment cases[] = {
      {"America/New_York", 2027, "2027-03-14T06:59:59", "300 -60 EST EDT"},
      {"America/New_York", 2027, "2027-03-14T07:00:00", "300 -60 EST EDT*"},
      {"America/New_York", 2027, "2027-03-14T06:59:59", "300 -60 EST EDT"},
      {"America/New_York", 2027, "2027-11-07T05:59:59", "300 -60 EST EDT*"},
      {"America/New_York", 2027, "2027-11-07T06:00:00", "300 -60 EST EDT"},
      {"America/New_York", 2030, "2029-11-07T06:00:00", "300 -60 EST EDT"},
      {kRule, 2027, "2027-03-14T06:59:59", "300 -60 AAA BBB"},
      {kRule, 2027, "2027-03-14T07:00:00", "300 -60 AAA BBB*"},
      {kRule, 2027, "2027-11-07T05:59:59", "300 -60 AAA BBB*"},
      {kRule, 2027, "2027-11-07T06:00:00", "300 -60 AAA BBB"},
      // A rule that only the C library reads.
      {"AAA5BBB4,M3.2.0,M11.1.0", 2027, "2027-03-14T06:59:59", "300 -60 AAA BBB"},
      {"AAA5BBB4,M3.2.0,M11.1.0", 2027, "2027-03-14T07:00:00", "300 -60 AAA BBB*"},
      // A new standard offset, with daylight time long given up.
      {"Europe/Moscow", 2014, "2014-10-25T21:59:59", "-240 - MSK -"},
      {"Europe/Moscow", 2014, "2014-10-25T22:00:00", "-180 - MSK -"},
      // Values that name no zone: the C library takes the empty one as the zone file "Universal", which shows "UTC",
      // or as UTC under that name where tzdata no longer has the file; and it reads a name in angle brackets.
      {"", 2027, "2027-07-01T12:00:00", nullptr},
      {"<+03>-3", 2027, "2027-07-01T12:00:00", "-180 - +03 -"},
  };
  expect_fresh_answers(cases);
}

TEST_F(Timezone, SummerBetweenTwoStandardOffsetsHasItsOwnShift) {
  const Moment cases[] = {
      // From +02 into summer time, and out of it into +03 as standard time.
      {"Europe/Istanbul", 2016, "2016-07-01T12:00:00", "-120 -60 EET EEST*"},
      {"America/Coyhaique", 2025, "2025-01-15T12:00:00", "240 -60 -04 -03*"},
      {"America/Chihuahua", 2022, "2022-07-01T12:00:00", "420 -60 MST MDT*"},
      {"Asia/Amman", 2022, "2022-07-01T12:00:00", "-120 -60 EET EEST*"},
      {"America/Whitehorse", 2020, "2020-07-01T12:00:00", "480 -60 PST PDT*"},
      // The summer that crossed the date line: a shift of an hour, to +14 from +13.
      {"Pacific/Apia", 2012, "2012-01-15T12:00:00", "-780 -60 +13 +14*"},
      // A summer that began with a change of standard offset takes its shift from its end, and keeps its own name.
      {"Atlantic/Stanley", 1986, "1986-01-15T12:00:00", "240 -60 -04 -03*"},
      {"Europe/Samara", 2010, "2027-01-15T12:00:00", "-240 -60 +04 +04"},
  };
  expect_fresh_answers(cases);
  for (const Moment &expected : cases) {
    SCOPED_TRACE(expected.tz);
    set_clock(utc(expected.moment));
    EXPECT_EQ(transitions(zone_in(expected.tz, expected.year)), zdump_transitions(expected.tz, expected.year));
  }
}

TEST_F(Timezone, PeriodShorterThanADayEndsTheKeptAnswer) {
  // Daylight time from 07:00 to 16:00 UTC on 14 March 2027, or standard time from 03:00 to 07:00.
  constexpr char kShortSummer[] = "AAA5BBB4,M3.2.0/2,M3.2.0/12";
  constexpr char kShortWinter[] = "AAA5BBB4,M3.2.0/2,M3.1.0/167";
  const Moment rules[] = {
      {kShortSummer, 2027, "2027-03-13T18:00:00", "300 -60 AAA BBB"},
      {kShortSummer, 2027, "2027-03-14T06:59:59", "300 -60 AAA BBB"},
      {kShortSummer, 2027, "2027-03-14T07:00:00", "300 -60 AAA BBB*"},
      {kShortSummer, 2027, "2027-03-14T15:59:59", "300 -60 AAA BBB*"},
      {kShortSummer, 2027, "2027-03-14T16:00:00", "300 -60 AAA BBB"},
      {kShortWinter, 2027, "2027-03-13T18:00:00", "300 -60 AAA BBB*"},
      {kShortWinter, 2027, "2027-03-14T05:00:00", "300 -60 AAA BBB"},
      {kShortWinter, 2027, "2027-03-14T07:00:00", "300 -60 AAA BBB*"},
  };
  expect_fresh_answers(rules);

  if (fs::exists("/usr/share/lib/zoneinfo")) GTEST_SKIP() << "TZDIR is not used on this machine";
  setenv("TZDIR", sandbox.path("zones").c_str(), 1);
  // Six hours of daylight time "BBB", an hour ahead of "AAA", from 07:00 UTC on 14 March 2027.
  const auto begins = static_cast<uint32_t>(utc("2027-03-14T07:00:00"));
  sandbox.write("zones/Short", big_endian(words(0x545a6966, Words(7), 2, 2, 8, begins, begins + 6 * 3600)) +
                                   std::string("\1\0", 2) + std::string("\0\0\0\0\0\0", 6) +
                                   std::string("\0\0\x0e\x10\1\4", 6) + std::string("AAA\0BBB\0", 8));
  const Moment file[] = {
      {"Short", 2027, "2027-03-13T18:00:00", "0 -60 AAA BBB"},
      {"Short", 2027, "2027-03-14T06:59:59", "0 -60 AAA BBB"},
      {"Short", 2027, "2027-03-14T07:00:00", "0 -60 AAA BBB*"},
      {"Short", 2027, "2027-03-14T12:59:59", "0 -60 AAA BBB*"},
      {"Short", 2027, "2027-03-14T13:00:00", "0 -60 AAA BBB"},
  };
  expect_fresh_answers(file);
}

// A version-1 zoneinfo file whose clocks show standard time "AAA" at UTC, and from each moment on the type given of
// "AAA", "BBB" in daylight time an hour ahead and "CCC" in daylight time two hours ahead.
std::string fixture_zone(std::initializer_list<std::pair<time_t, char>> changes) {
  Words times;
  std::string types;
  for (const auto &[moment, type] : changes) {
    times.push_back(static_cast<uint32_t>(moment));
    types += type;
  }
  const auto count = static_cast<uint32_t>(changes.size());
  return big_endian(words(0x545a6966, Words(7), count, 3, 12)) + big_endian(times) + types +
         std::string("\0\0\0\0\0\0", 6) + std::string("\0\0\x0e\x10\1\4", 6) + std::string("\0\0\x1c\x20\1\x08", 6) +
         std::string("AAA\0BBB\0CCC\0", 12);
}

TEST_F(Timezone, SummerAnnouncedMoreThanAYearAheadIsNoStaleMemory) {
  if (fs::exists("/usr/share/lib/zoneinfo")) GTEST_SKIP() << "TZDIR is not used on this machine";
  setenv("TZDIR", sandbox.path("zones").c_str(), 1);
  // One summer as "BBB" in 2020, then one as "CCC" that begins 400 days after the clock starts.
  const time_t start = time(nullptr);
  const time_t next_summer = start + 400 * 86400;
  sandbox.write("zones/Future",
                fixture_zone({{1590969600, 1}, {1601510400, 0}, {next_summer, 2}, {next_summer + 100 * 86400, 0}}));

  // Day by day, across the day from which the coming summer is less than a year away: each answer, given after the day
  // before's, is the one that a process which had asked nothing before gets.
  std::set<std::string> seen;
  for (int day = 0; day < 60; ++day) {
    SCOPED_TRACE(day);
    set_clock(start + day * 86400);
    const clnt_tz_info_t zone = zone_in("Future", 2027);
    seen.insert(summary(zone));
    EXPECT_EQ(fresh_answer("Future", 2027), encode(xdr_clnt_tz_info_t, zone));
  }
  EXPECT_THAT(seen, ElementsAre("0 -120 AAA CCC", "0 -60 AAA BBB"));
}

// Each in a process of its own, which has asked nothing before: every present field as the clocks show it, the year's
// changes as they make them, and the same answer again after another year was asked.
void expect_new_processes_to_agree(std::span<const Moment> moments) {
  for (const Moment &expected : moments) {
    SCOPED_TRACE(std::string(expected.tz) + " for " + std::to_string(expected.year) + " at " + expected.moment);
    EXPECT_TRUE(in_child_process([&expected] {
      set_clock(utc(expected.moment));
      const clnt_tz_info_t zone = zone_in(expected.tz, expected.year);
      const testing::AssertionResult agrees = agrees_with_clocks(zone, expected.year);
      zone_in(expected.tz, expected.year + 1);
      const bool kept =
          encode(xdr_clnt_tz_info_t, zone_in(expected.tz, expected.year)) == encode(xdr_clnt_tz_info_t, zone);
      if (!agrees || summary(zone) != expected.summary)
        std::fprintf(stderr, "%s %s: %s\n", summary(zone).c_str(), transitions(zone).c_str(), agrees.message());
      return agrees && kept && summary(zone) == expected.summary;
    }));
  }
}

TEST_F(Timezone, EveryYearIsAskedWithThePresentThatTheClocksShow) {
  const Moment zones[] = {
      // Each in daylight time, asked for its own year and for the next, after which the clocks change no more.
      {"America/Mexico_City", 2022, "2022-07-01T12:00:00", "360 -60 CST CDT*"},
      {"America/Mexico_City", 2023, "2022-07-01T12:00:00", "360 -60 CST CDT*"},
      {"America/Sao_Paulo", 2019, "2019-01-15T12:00:00", "180 -60 -03 -02*"},
      {"America/Sao_Paulo", 2020, "2019-01-15T12:00:00", "180 -60 -03 -02*"},
      {"Asia/Amman", 2022, "2022-07-01T12:00:00", "-120 -60 EET EEST*"},
      {"Asia/Amman", 2023, "2022-07-01T12:00:00", "-120 -60 EET EEST*"},
      {"Asia/Tehran", 2022, "2022-07-01T12:00:00", "-210 -60 +0330 +0430*"},
      {"Asia/Tehran", 2023, "2022-07-01T12:00:00", "-210 -60 +0330 +0430*"},
      // Out of daylight time, after the last summer: the year without changes has none.
      {"America/Sao_Paulo", 2020, "2019-07-15T12:00:00", "180 - -03 -"},
  };
  expect_new_processes_to_agree(zones);

  if (fs::exists("/usr/share/lib/zoneinfo")) GTEST_SKIP() << "TZDIR is not used on this machine";
  setenv("TZDIR", sandbox.path("zones").c_str(), 1);
  // Daylight time for good from the spring of 2026; the only summer, two hours ahead, 400 days after the present.
  sandbox.write("zones/Forever", fixture_zone({{utc("2026-03-29T01:00:00"), 1}}));
  const time_t summer = utc("2027-01-15T12:00:00") + 400 * 86400;
  sandbox.write("zones/Ahead", fixture_zone({{summer, 2}, {summer + 100 * 86400, 0}}));
  // One summer, more than a year after a present before 1970: what lies ahead of that present is no summer of its past.
  sandbox.write("zones/Before", fixture_zone({{utc("1968-04-01T00:00:00"), 1}, {utc("1968-10-01T00:00:00"), 0}}));
  const Moment files[] = {
      {"Forever", 2026, "2027-01-15T12:00:00", "0 -60 AAA BBB*"},
      {"Forever", 2027, "2027-01-15T12:00:00", "0 -60 AAA BBB*"},
      {"Ahead", 2027, "2027-01-15T12:00:00", "0 - AAA -"},
      {"Ahead", 2028, "2027-01-15T12:00:00", "0 -120 AAA CCC"},
      {"Before", 1971, "1966-01-15T12:00:00", "0 - AAA -"},
      {"Before", 1971, "1968-07-01T12:00:00", "0 -60 AAA BBB*"},
  };
  expect_new_processes_to_agree(files);
}

TEST_F(Timezone, UnsetTZFollowsTheHostZoneFileWhenItIsReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may lay another zone file over /etc/localtime";
  if (!fs::exists("/etc/localtime")) GTEST_SKIP() << "the host has no /etc/localtime to lay another over";
  if (!in_child_process(own_mounts)) GTEST_SKIP() << "no mount namespace of its own can be made here";
  set_clock(utc("2027-01-15T12:00:00"));
  const std::string new_york = sandbox.write("NewYork", system_zone("America/New_York"));
  const std::string panama = sandbox.write("Panama", system_zone("America/Panama"));
  // In a mount namespace of the child's own, so that no other process sees the host's zone change.
  EXPECT_TRUE(in_child_process([&new_york, &panama] {
    const auto host_zone = [](const std::string &file) {
      return mount(file.c_str(), "/etc/localtime", nullptr, MS_BIND, nullptr) == 0;
    };
    if (!own_mounts() || !host_zone(new_york)) {
      std::perror("a mount namespace of its own");
      return false;
    }
    const clnt_tz_info_t before = zone_in(nullptr, 2027);
    // Standard time in both now: only the file tells that the zone is another.
    if (!host_zone(panama)) return false;
    const clnt_tz_info_t after = zone_in(nullptr, 2027);
    const testing::AssertionResult agrees = agrees_with_clocks(after, 2027);
    if (!agrees) std::fprintf(stderr, "%s\n", agrees.message());
    return summary(before) == "300 -60 EST EDT" && summary(after) == "300 - EST -" && agrees;
  }));
}

TEST_F(Timezone, ClockFarAheadOrBehindGivesTheZoneThatTheClocksShow) {
  // In 2400, near the end of the years that the C library can show, and as far before 1970.
  for (const time_t now : {utc("2400-01-15T12:00:00"), utc("2400-07-01T12:00:00"), time_t{9'000'000'000'000},
                           time_t{-2'000'000'000'000}, time_t{-9'000'000'000'000}}) {
    set_clock(now);
    // The last three name no zone file: "Nowhere" has no rule that TZ's text tells either, so its clocks are searched,
    // between the present and the years that a record can be asked for in steps, not day by day.
    for (const char *tz : {"America/New_York", "Australia/Sydney", "Asia/Kolkata", "UTC", "AAA5BBB4,M3.2.0/2,M11.1.0/2",
                           "", "<+03>-3", "Nowhere"}) {
      SCOPED_TRACE(std::string(tz) + " at " + std::to_string(now));
      const clnt_tz_info_t zone = zone_in(tz, 2037);
      EXPECT_TRUE(agrees_with_clocks(zone, 2037));
      EXPECT_EQ(fresh_answer(tz, 2037), encode(xdr_clnt_tz_info_t, zone));
    }
    EXPECT_TRUE(agrees_with_clocks(zone_in(nullptr, 2037), 2037));
  }
  set_clock(utc("2400-07-01T12:00:00"));
  EXPECT_EQ(summary(zone_in("America/New_York", 2037)), "300 -60 EST EDT*");
  EXPECT_EQ(summary(zone_in("Asia/Kolkata", 2037)), "-330 - IST -");
}

TEST_F(Timezone, NullArgumentsAreRefusedAndNothingIsWritten) {
  const clnt_tz_info_t info = zone_in("AAA5BBB4,M3.2.0/2,M11.1.0/2", 2027);
  struct Outputs {
    time_t minutes;
    int flag;
    char name[CLNT_TZ_NAME_SIZE];
    clnt_tz_date_t date;
    clnt_tz_info_t record;
  } out{};
  std::memset(&out, 0x5a, sizeof out);
  const Outputs before = out;

  // The freeing operation returns nothing.
  using Returned = std::optional<clnt_tz_status_t>;
  const struct {
    const char *call;
    std::function<Returned()> run;
    Returned status = CLNT_TZ_ERROR;
  } cases[] = {
      {"clnt_tz_get_info", [] { return clnt_tz_get_info(2027, nullptr); }},
      {"clnt_tz_copy source", [&] { return clnt_tz_copy(nullptr, &out.record); }},
      {"clnt_tz_copy target", [&] { return clnt_tz_copy(&info, nullptr); }},
      {"clnt_tz_offset info", [&] { return clnt_tz_offset(nullptr, &out.minutes); }},
      {"clnt_tz_offset minutes", [&] { return clnt_tz_offset(&info, nullptr); }},
      {"clnt_tz_bias info", [&] { return clnt_tz_bias(nullptr, &out.minutes); }},
      {"clnt_tz_bias minutes", [&] { return clnt_tz_bias(&info, nullptr); }},
      {"clnt_tz_st_name info", [&] { return clnt_tz_st_name(nullptr, out.name); }},
      {"clnt_tz_st_name name", [&] { return clnt_tz_st_name(&info, nullptr); }},
      {"clnt_tz_dt_name info", [&] { return clnt_tz_dt_name(nullptr, out.name); }},
      {"clnt_tz_dt_name name", [&] { return clnt_tz_dt_name(&info, nullptr); }},
      {"clnt_tz_st_trans info", [&] { return clnt_tz_st_trans(nullptr, &out.date); }},
      {"clnt_tz_st_trans date", [&] { return clnt_tz_st_trans(&info, nullptr); }},
      {"clnt_tz_dt_trans info", [&] { return clnt_tz_dt_trans(nullptr, &out.date); }},
      {"clnt_tz_dt_trans date", [&] { return clnt_tz_dt_trans(&info, nullptr); }},
      {"clnt_tz_dt_defined info", [&] { return clnt_tz_dt_defined(nullptr, &out.flag); }},
      {"clnt_tz_dt_defined flag", [&] { return clnt_tz_dt_defined(&info, nullptr); }},
      {"clnt_tz_daylight info", [&] { return clnt_tz_daylight(nullptr, &out.flag); }},
      {"clnt_tz_daylight flag", [&] { return clnt_tz_daylight(&info, nullptr); }},
      {"clnt_tz_free_info null",
       [] {
         clnt_tz_free_info(nullptr);
         return Returned();
       },
       std::nullopt},
      {"clnt_tz_free_info null record",
       [] {
         clnt_tz_info_t *none = nullptr;
         clnt_tz_free_info(&none);
         return Returned();
       },
       std::nullopt},
  };
  messages();
  for (const auto &expected : cases) {
    SCOPED_TRACE(expected.call);
    EXPECT_EQ(expected.run(), expected.status);
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0);
    EXPECT_EQ(messages(), "");
  }
}

TEST_F(Timezone, FileIsReadOnlyWhenTZChangesAndRefusedWhenMalformed) {
  if (fs::exists("/usr/share/lib/zoneinfo")) GTEST_SKIP() << "TZDIR is not used on this machine";
  setenv("TZDIR", sandbox.path("zones").c_str(), 1);
  const auto zone_file = [](uint32_t times, char type_index, char name_index) {
    return big_endian(words(0x545a6966, Words(7), times, 2, 4, 1930829400)) + type_index + std::string(6, '\0') +
           std::string("\0\0\x1c\x20\1", 5) + name_index + std::string("SUM\0", 4);
  };
  const std::string good = zone_file(1, 1, 0);
  const std::string path = sandbox.write("zones/Here", good);
  for (const char *tz : {"Here", ":Here"}) {
    EXPECT_EQ(transitions(zone_in(tz, 2031)), "Sun 2031-03-09 14:30:00;");
    zone_in(tz, 2030);
    EXPECT_EQ(messages(), kFromData);
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
    zone_in(tz, 2030);
    EXPECT_EQ(messages(), "");
  }

  // Each under a name of its own, which the C library reads anew too. The library reads none of them, and takes the
  // changes from the clocks: the C library shows a name past the names as empty.
  const struct {
    std::string contents;
    const char *transitions;
  } malformed[] = {
      {"X" + good.substr(1), ""},
      {good.substr(0, good.size() - 1), ""},
      {zone_file(0xffffffff, 0, 0), ""},
      {zone_file(1, 2, 0), ""},
      {zone_file(1, 1, 4), "Sun 2031-03-09 14:30:00;"},
  };
  for (const auto &file : malformed) {
    const std::string tz = "Bad" + std::to_string(&file - malformed);
    SCOPED_TRACE(tz);
    sandbox.write("zones/" + tz, file.contents);
    const clnt_tz_info_t zone = zone_in(tz.c_str(), 2031);
    EXPECT_EQ(messages(), "");
    EXPECT_EQ(transitions(zone), file.transitions);
    EXPECT_TRUE(agrees_with_clocks(zone, 2031));
  }
  zone_in(":Missing", 2031);
  EXPECT_EQ(messages(), "Warning: Cannot open '" + sandbox.path("zones/Missing") + "' for reading.\n");
}

TEST_F(Timezone, ReplacedFileLeavesTheZoneThatTheClocksShow) {
  if (fs::exists("/usr/share/lib/zoneinfo")) GTEST_SKIP() << "TZDIR is not used on this machine";
  setenv("TZDIR", sandbox.path("zones").c_str(), 1);
  const std::string path = sandbox.write("zones/Here", system_zone("America/New_York"));
  set_clock(utc("2027-07-01T12:00:00"));
  const clnt_tz_info_t before = zone_in("Here", 2027);
  EXPECT_EQ(summary(before), "300 -60 EST EDT*");
  EXPECT_TRUE(agrees_with_clocks(before, 2027));

  // As tzdata is upgraded: the C library goes on showing the zone that it read while TZ stays as it is.
  sandbox.write("zones/Here", system_zone("Asia/Tokyo"));
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(2));
  messages();
  for (const char *moment : {"2027-07-01T12:00:00", "2027-12-01T12:00:00"}) {
    SCOPED_TRACE(moment);
    set_clock(utc(moment));
    const clnt_tz_info_t zone = zone_in("Here", 2027);
    EXPECT_EQ(summary(zone),
              std::string("300 -60 EST EDT") + (moment == std::string_view("2027-07-01T12:00:00") ? "*" : ""));
    EXPECT_TRUE(agrees_with_clocks(zone, 2027));
  }
  EXPECT_EQ(messages(), "");

  // A new value of TZ reads the new file, for the clocks as for the answer.
  zone_in("UTC", 2027);
  const clnt_tz_info_t after = zone_in("Here", 2027);
  EXPECT_EQ(summary(after), "-540 - JST -");
  EXPECT_TRUE(agrees_with_clocks(after, 2027));
}

TEST_F(Timezone, EveryPathGivesTheZoneThatTheClocksShow) {
  if (fs::exists("/usr/share/lib/zoneinfo")) GTEST_SKIP() << "TZDIR is not used on this machine";
  setenv("TZDIR", sandbox.path("zones").c_str(), 1);
  set_clock(utc("2027-07-01T12:00:00"));
  const std::string new_york = system_zone("America/New_York");
  const std::string tokyo = system_zone("Asia/Tokyo");
  // The same as New York now, but not in 1974.
  const std::string toronto = system_zone("America/Toronto");
  // New York's version-1 data, followed by a version-2 header that the C library refuses.
  const auto counts = [&new_york](int index) {
    return static_cast<size_t>(swapped({reinterpret_cast<const uint32_t *>(new_york.data())[5 + index]})[0]);
  };
  std::string refused = new_york;
  refused.at(44 + counts(3) * 5 + counts(4) * 6 + counts(5) + counts(2) * 8 + counts(1) + counts(0)) = 'X';

  const auto put = [this](const char *tz, const std::string &contents) {
    return [this, tz, contents] { sandbox.write(std::string("zones/") + tz, contents); };
  };
  const auto read_by_the_clocks = [](const char *tz) {
    return [tz] {
      setenv("TZ", tz, 1);
      tzset();
    };
  };
  const auto toggled = [](const char *tz) {
    return [tz] {
      for (const char *value : {"UTC", tz}) {
        setenv("TZ", value, 1);
        tzset();
      }
    };
  };
  const auto in_turn = [](std::initializer_list<std::function<void()>> steps) {
    return [all = std::vector(steps)] {
      for (const auto &step : all) step();
    };
  };
  const auto nothing = [] {};
  // Steps before the first call and after it, then what the second call describes, for the year asked then; the first
  // asks the same year unless another is given.
  const struct {
    const char *tz;
    std::function<void()> before;
    std::function<void()> between;
    const char *summary;
    int year = 2027;
    int first_year = 0;
    const char *moment = "2027-07-01T12:00:00";
  } cases[] = {
      {"Missing", nothing, put("Missing", new_york), "0 - Missing -"},
      {"Malformed", put("Malformed", "TZif"), put("Malformed", new_york), "0 - Malformed -"},
      {"ReadFirst", in_turn({put("ReadFirst", new_york), read_by_the_clocks("ReadFirst"), put("ReadFirst", tokyo)}),
       nothing, "300 -60 EST EDT*"},
      {"Toggled", put("Toggled", new_york), in_turn({put("Toggled", tokyo), toggled("Toggled")}), "-540 - JST -"},
      {"ToggledYear", put("ToggledYear", new_york), in_turn({put("ToggledYear", toronto), toggled("ToggledYear")}),
       "300 -60 EST EDT*", 1974},
      // In winter, where the new zone shows the same now, asked first for a year that the second call does not ask.
      {"ToggledWinter", put("ToggledWinter", new_york),
       in_turn({put("ToggledWinter", system_zone("America/Panama")), toggled("ToggledWinter")}), "300 - EST -", 2030,
       2027, "2027-01-15T12:00:00"},
      {"ToggledLondon", put("ToggledLondon", system_zone("Europe/London")),
       in_turn({put("ToggledLondon", system_zone("Africa/Abidjan")), toggled("ToggledLondon")}), "0 - GMT -", 2031,
       2027, "2027-01-15T12:00:00"},
      {"Refused", put("Refused", refused), nothing, "0 - Refused -"},
  };
  for (const auto &path : cases) {
    SCOPED_TRACE(path.tz);
    // Each in a process of its own: what the C library has read, and the library kept, is the same there.
    EXPECT_TRUE(in_child_process([&path] {
      set_clock(utc(path.moment));
      path.before();
      zone_in(path.tz, path.first_year != 0 ? path.first_year : path.year);
      path.between();
      const clnt_tz_info_t zone = zone_in(path.tz, path.year);
      const testing::AssertionResult agrees = agrees_with_clocks(zone, path.year);
      const bool all_changes = transitions(zone) == clock_transitions(path.year);
      if (!agrees || !all_changes || summary(zone) != path.summary)
        std::fprintf(stderr, "%s %s: %s\n", summary(zone).c_str(), transitions(zone).c_str(), agrees.message());
      return agrees && all_changes && summary(zone) == path.summary;
    }));
    // A process that has not read the zone reads the file as it is now.
    EXPECT_TRUE(agrees_with_clocks(zone_in(path.tz, path.year), path.year));
  }
}

// A zone file as the tz compiler writes it by default: no version-1 data, and in the version-2 data the clocks follow
// New York's present rule from before 1970 on.
std::string slim_new_york() {
  const std::string types = std::string("\xff\xff\xb9\xb0\0\0", 6) + std::string("\xff\xff\xc7\xc0\1\4", 6);
  return big_endian(words(0x545a6966, 0x32000000, Words(6), 0, 1, 1)) + std::string(7, '\0') +
         big_endian(words(0x545a6966, 0x32000000, Words(6), 1, 2, 8, 0xffffffff, 0x80000000)) + std::string(1, '\0') +
         types + std::string("EST\0EDT\0", 8) + "\nEST5EDT,M3.2.0,M11.1.0\n";
}

TEST_F(Timezone, ZoneFilesOfEveryFormGiveTheirZone) {
  if (fs::exists("/usr/share/lib/zoneinfo")) GTEST_SKIP() << "TZDIR is not used on this machine";
  setenv("TZDIR", sandbox.path("zones").c_str(), 1);
  sandbox.write("zones/Ordinary", system_zone("America/New_York"));
  sandbox.write("zones/Slim", slim_new_york());
  // Outside TZDIR: the name is taken as it stands.
  const std::string absolute = "/usr/share/zoneinfo/America/New_York";
  for (const int year : {2010, 2027}) {
    SCOPED_TRACE(year);
    const Words expected = encode(xdr_clnt_tz_info_t, zone_in("Ordinary", year));
    for (const std::string &tz : {std::string("Slim"), std::string(":Slim"), absolute, ":" + absolute}) {
      SCOPED_TRACE(tz);
      messages();
      EXPECT_EQ(encode(xdr_clnt_tz_info_t, zone_in(tz.c_str(), year)), expected);
      EXPECT_EQ(messages(), kFromData);
    }
  }

  // Nor does a kept answer run past a change that only the clocks tell of.
  const Moment moments[] = {
      {"Slim", 2027, "2027-03-14T06:59:59", "300 -60 EST EDT"},
      {"Slim", 2027, "2027-03-14T07:00:00", "300 -60 EST EDT*"},
      {"Slim", 2027, "2027-11-07T05:59:59", "300 -60 EST EDT*"},
      {"Slim", 2027, "2027-11-07T06:00:00", "300 -60 EST EDT"},
  };
  expect_fresh_answers(moments);
}

TEST_F(Timezone, BadYearsAndAnUnsetVariable) {
  clnt_tz_info_t *info = nullptr;
  for (const int year : {1970, 2038}) EXPECT_EQ(clnt_tz_get_info(year, &info), CLNT_TZ_INVALID);
  for (int round = 0; round < 2; ++round) {
    zone_in("AAA5", 2000);
    unsetenv("TZ");
    for (int call = 0; call < 2; ++call) {
      EXPECT_EQ(clnt_tz_get_info(2000, &info), CLNT_TZ_OK);
      clnt_tz_free_info(&info);
    }
    EXPECT_EQ(messages(),
              "Successfully refreshed TZ cache from rule.\nWarning: Environment variable 'TZ' is not defined.\n");
  }
  clnt_tz_status_msg(CLNT_TZ_BAD_VERSION);
  clnt_tz_status_msg(7);
  EXPECT_EQ(messages(), "Error: Incompatible data structure version.\nError: Unknown clnt_tz_status_t code: (7)\n");
}

TEST_F(Timezone, TooLongVariableIsReportedAsUnusable) {
  // A rule with daylight time, its standard name drawn out to the length.
  const auto rule_of_length = [](size_t length) {
    const std::string rest = "5BBB4,M3.2.0/2,M11.1.0/2";
    return std::string(length - rest.size(), 'A') + rest;
  };
  // One that the C library reads, and whose clocks show UTC in winter, like those of the host here.
  const std::string like_the_host = "UTC0BBB-1,M3.2.0/2,M11.1.0/2" + std::string(1100, 'X');
  constexpr char kRead[] = "Successfully refreshed TZ cache from rule.\n";
  constexpr char kTooLong[] = "Warning: Operation \"getenv_safe\" failed for \"TZ\": text too long.\n";
  constexpr char kUnset[] = "Warning: Environment variable 'TZ' is not defined.\n";
  const struct {
    std::optional<std::string> tz;
    const char *messages;
  } cases[] = {
      {rule_of_length(1023), kRead},    {rule_of_length(1024), kTooLong}, {rule_of_length(1101), ""},
      {rule_of_length(1023), kRead},    {rule_of_length(1101), kTooLong}, {std::nullopt, kUnset},
      {rule_of_length(1101), kTooLong}, {std::nullopt, kUnset},           {like_the_host, kTooLong},
  };
  for (const auto &expected : cases) {
    SCOPED_TRACE(expected.tz.value_or("unset").size());
    clnt_tz_info_t *made = nullptr;
    if (expected.tz) {
      setenv("TZ", expected.tz->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    ASSERT_EQ(clnt_tz_get_info(2007, &made), CLNT_TZ_OK);
    EXPECT_EQ(messages(), expected.messages);
    EXPECT_EQ(transitions(*made),
              std::string_view(expected.messages) == kRead ? "Sun 2007-03-11 02:00:00;Sun 2007-11-04 02:00:00;" : "");
    // Whatever was kept for the value before, the answer is that of a process that reads this one anew.
    clnt_tz_info_t answer{};
    clnt_tz_copy(made, &answer);
    clnt_tz_free_info(&made);
    const Words kept = encode(xdr_clnt_tz_info_t, answer);
    EXPECT_TRUE(in_child_process([&kept] {
      const std::string tz = or_empty(std::getenv("TZ"));
      zone_in("UTC", 2007);
      return encode(xdr_clnt_tz_info_t, zone_in(tz.empty() ? nullptr : tz.c_str(), 2007)) == kept;
    }));
    // What the child printed.
    messages();
  }
}

TEST_F(Timezone, EasternZoneSurvivesTheWire) {
  TestBroker &broker = start_broker();
  clnt_tz_info_t fetched{};
  clnt_tz_info_t *place = &fetched;
  EXPECT_EQ(kesp_tzinfo(2031, "alpha", &place), TBS_ST_MISMATCH);
  EXPECT_EQ(messages(), "");

  broker.serve(KESP_PROC_TZINFO, encode(xdr_kesp_tz_info_reply_t, {.info = zone_in("Europe/Berlin", 2031)}));
  EXPECT_EQ(kesp_tzinfo(2031, "alpha", &place), TBS_ST_OK);
  EXPECT_EQ(broker.last(KESP_PROC_TZINFO).body(), words(2031));
  EXPECT_EQ(summary(fetched), "-60 -60 CET CEST");
  EXPECT_EQ(transitions(fetched), "Sun 2031-03-30 02:00:00;Sun 2031-10-26 03:00:00;");
}

}  // namespace
}  // namespace dorvik::test
