// The TZif format of RFC 8536.
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "date.h"
#include "imsg.h"
#include "lib/kesp/client/clnt_timezone/zone.h"
#include "lib/kesp/messages/timezone_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"

namespace dorvik {
namespace {

constexpr size_t kHeaderSize = 44;
constexpr size_t kTypeSize = 6;  // UT offset, daylight flag, name index

// No zoneinfo file comes near this.
constexpr off_t kLargestFile = off_t{1} << 20;

uint64_t big_endian(std::string_view bytes) {
  uint64_t value = 0;
  for (const char byte : bytes) value = value << 8 | static_cast<unsigned char>(byte);
  return value;
}

int64_t signed_number(std::string_view bytes) {
  const uint64_t value = big_endian(bytes);
  const unsigned unused = 64 - 8 * static_cast<unsigned>(bytes.size());
  return static_cast<int64_t>(value << unused) >> unused;
}

struct Counts {
  uint64_t ut_indicators;
  uint64_t std_indicators;
  uint64_t leaps;
  uint64_t times;
  uint64_t types;
  uint64_t chars;
};

Counts counts_of(std::string_view header) {
  const auto count = [header](size_t index) { return big_endian(header.substr(20 + 4 * index, 4)); };
  return {count(0), count(1), count(2), count(3), count(4), count(5)};
}

// One block of data with its header: the version-1 block has times of 4 bytes, the later one of 8.
struct Block {
  Counts counts;
  size_t time_size;
  std::string_view data;  // from the header on, as far as the file goes

  uint64_t size() const {
    return kHeaderSize + counts.times * (time_size + 1) + counts.types * kTypeSize + counts.chars +
           counts.leaps * (time_size + 4) + counts.std_indicators + counts.ut_indicators;
  }
};

std::optional<Block> block_at(std::string_view file, size_t time_size) {
  if (file.size() < kHeaderSize || !file.starts_with("TZif")) return std::nullopt;
  const Block block{counts_of(file.substr(0, kHeaderSize)), time_size, file};
  if (block.counts.types == 0 || block.size() > file.size()) return std::nullopt;
  return block;
}

// Nothing when an index points past what the block holds.
std::optional<std::vector<date_period_t>> periods_of(const Block &block) {
  const Counts &counts = block.counts;
  std::string_view rest = block.data.substr(kHeaderSize);
  const auto take = [&rest](uint64_t size) {
    const std::string_view taken = rest.substr(0, size);
    rest.remove_prefix(size);
    return taken;
  };
  const std::string_view times = take(counts.times * block.time_size);
  const std::string_view indexes = take(counts.times);
  const std::string_view types = take(counts.types * kTypeSize);
  const std::string names(take(counts.chars));

  std::vector<date_clocks_t> clocks;
  for (size_t i = 0; i < counts.types; ++i) {
    const std::string_view type = types.substr(i * kTypeSize, kTypeSize);
    const auto daylight = static_cast<unsigned char>(type[4]);
    const auto name = static_cast<unsigned char>(type[5]);
    if (daylight > 1 || name >= counts.chars) return std::nullopt;
    date_clocks_t &made =
        clocks.emplace_back(date_clocks_t{.gmtoff = signed_number(type.substr(0, 4)), .isdst = daylight});
    copy_text(made.name, names.c_str() + name);
  }
  // Before the first change the C library shows the first standard time, or the first time where there is none.
  const auto standard = std::ranges::find(clocks, 0, &date_clocks_t::isdst);
  std::vector<date_period_t> periods{
      {std::numeric_limits<time_t>::min(), standard != clocks.end() ? *standard : clocks[0]}};
  for (size_t i = 0; i < counts.times; ++i) {
    const auto type = static_cast<unsigned char>(indexes[i]);
    if (type >= counts.types) return std::nullopt;
    periods.push_back({signed_number(times.substr(i * block.time_size, block.time_size)), clocks[type]});
  }
  // A file need not list its moments in order.
  std::ranges::stable_sort(periods, {}, &date_period_t::from);
  return periods;
}

std::optional<ZoneData> parse_file(std::string_view file) {
  const std::optional<Block> first = block_at(file, 4);
  if (!first) return std::nullopt;
  // Where a later block follows, the C library reads that one and the rule after it, and skips the first.
  const bool later_block = file[4] != '\0';
  const std::optional<Block> block = later_block ? block_at(file.substr(first->size()), 8) : first;
  if (!block) return std::nullopt;
  std::optional<std::vector<date_period_t>> periods = periods_of(*block);
  if (!periods) return std::nullopt;
  ZoneData zone{.periods = std::move(*periods)};
  std::string_view closing = block->data.substr(block->size());
  if (later_block && take_prefix(closing, "\n") && closing.find('\n') != std::string_view::npos)
    zone.closing = parse_zone_rules(closing.substr(0, closing.find('\n')), RuleForm::kClosing);
  return zone;
}

}  // namespace

std::optional<ZoneData> read_zoneinfo(const char *path, bool quiet) {
  const File file(std::fopen(path, "re"));
  if (!file) {
    if (!quiet) report(IMSG_WARNING, TimezoneMsg::kCannotOpen, path);
    return std::nullopt;
  }
  struct stat status = {};
  if (fstat(fileno(file.get()), &status) != 0 || status.st_size > kLargestFile) return ZoneData{};
  std::string bytes(static_cast<size_t>(status.st_size), '\0');
  if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return ZoneData{};
  return parse_file(bytes).value_or(ZoneData{});
}

}  // namespace dorvik
