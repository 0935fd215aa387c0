// The TZif format of RFC 8536.
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imsg.h"
#include "lib/kesp/client/clnt_timezone/zone.h"
#include "lib/kesp/messages/timezone_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"

namespace dorvik {
namespace {

constexpr size_t kHeaderSize = 44;
constexpr size_t kTimeSize = 4;
constexpr size_t kTypeSize = 6;  // UT offset, daylight flag, name index
constexpr size_t kLeapSize = 8;

uint32_t big_endian(std::string_view bytes) {
  uint32_t value = 0;
  for (const char byte : bytes) value = value << 8 | static_cast<unsigned char>(byte);
  return value;
}

int32_t signed_word(std::string_view bytes) { return static_cast<int32_t>(big_endian(bytes.substr(0, 4))); }

struct Counts {
  uint64_t ut_indicators;
  uint64_t std_indicators;
  uint64_t leaps;
  uint64_t times;
  uint64_t types;
  uint64_t chars;

  uint64_t data_size() const {
    return times * (kTimeSize + 1) + types * kTypeSize + chars + leaps * kLeapSize + std_indicators + ut_indicators;
  }
};

Counts counts_of(std::string_view header) {
  const auto count = [header](size_t index) { return big_endian(header.substr(20 + 4 * index, 4)); };
  return {count(0), count(1), count(2), count(3), count(4), count(5)};
}

std::optional<ZoneData> parse_data(const Counts &counts, std::string_view data) {
  const std::string_view type_indexes = data.substr(counts.times * kTimeSize, counts.times);
  const std::string_view types = data.substr(counts.times * (kTimeSize + 1), counts.types * kTypeSize);
  for (size_t i = 0; i < counts.types; ++i) {
    if (big_endian(types.substr(i * kTypeSize + 5, 1)) >= counts.chars) return std::nullopt;
  }

  ZoneData zone;
  for (size_t i = 0; i < counts.times; ++i) {
    if (static_cast<unsigned char>(type_indexes[i]) >= counts.types) return std::nullopt;
    zone.changes.push_back(signed_word(data.substr(i * kTimeSize)));
  }
  // A file need not list its moments in order.
  std::ranges::sort(zone.changes);
  return zone;
}

// A stream that has failed or ended is read no further.
bool read_exactly(FILE *file, std::string &bytes) {
  if (std::ferror(file) != 0 || std::feof(file) != 0) return false;
  return std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

std::optional<ZoneData> read_zoneinfo(const char *path) {
  const File file(std::fopen(path, "re"));
  if (!file) {
    report(IMSG_WARNING, TimezoneMsg::kCannotOpen, path);
    return std::nullopt;
  }
  std::string header(kHeaderSize, '\0');
  struct stat status = {};
  if (fstat(fileno(file.get()), &status) != 0 || !read_exactly(file.get(), header) || !header.starts_with("TZif"))
    return std::nullopt;

  const Counts counts = counts_of(header);
  if (std::cmp_greater(kHeaderSize + counts.data_size(), status.st_size)) return std::nullopt;
  std::string data(counts.data_size(), '\0');
  return read_exactly(file.get(), data) ? parse_data(counts, data) : std::nullopt;
}

}  // namespace dorvik
