#include "poolmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fileutl.h"
#include "imsg.h"
#include "kesp_base.h"
#include "lib/kesp/messages/poolmap_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry.h"
#include "stg.h"
#include "tbs_cmsg.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

constexpr Module kPoolmap{kPoolmapSubsystem, "lib/kesp/client/poolmap"};
constexpr std::string_view kItemSeparator = "|";

kesp_status_t refuse(PoolmapMsg message, const char *text) {
  report_error(message, text);
  return TBS_ST_INVALID;
}

poolmap_entry_t entry_of(char *text) {
  const auto length = static_cast<uint32_t>(std::strlen(text));
  return {text, length, length + 1};
}

// Cuts an item, which lies in the area, at its first "=".
kesp_status_t parse_item(char *item, bool strict, poolmap_entry_t &prefix, poolmap_entry_t &target) {
  char *equals = std::strchr(item, '=');
  if (equals == nullptr) return refuse(PoolmapMsg::kBadOption, item);
  *equals = '\0';
  const auto is_valid = [strict](std::string_view side) { return strict ? side.ends_with('/') : !side.empty(); };
  if (!is_valid(item)) return refuse(PoolmapMsg::kBadPrefix, item);
  if (!is_valid(equals + 1)) return refuse(PoolmapMsg::kBadTarget, equals + 1);
  prefix = entry_of(item);
  target = entry_of(equals + 1);
  return TBS_ST_OK;
}

bool has_texts(const poolmap_entry_t *entries, int32_t count) {
  return std::all_of(entries, entries + count,
                     [](const poolmap_entry_t &entry) { return entry.entry_text != nullptr; });
}

// Empties the result, which is what a translation without a match leaves.
kesp_status_t begin_translation(const char *name, int32_t count, const poolmap_entry_t *prefixes,
                                const poolmap_entry_t *targets, size_t size, char *result) {
  const bool map_given =
      count <= 0 || (all_given(prefixes, targets) && has_texts(prefixes, count) && has_texts(targets, count));
  if (!all_given(name, result) || !map_given) return TBS_ST_INVALID;
  return copy_text(result, size, "") ? TBS_ST_OK : TBS_ST_TOO_LONG;
}

}  // namespace

kesp_status_t poolmap_crack_mapstring_and_check(const char *map, stg_area_t *area, int check, int32_t *count,
                                                poolmap_entry_t **prefixes, poolmap_entry_t **targets) {
  if (!all_given(map, area, count, prefixes, targets)) return TBS_ST_INVALID;
  size_t items = 0;
  for (std::string_view rest = map; !next_token(rest, kItemSeparator).empty();) ++items;

  char *copy = stg_area_strdup(area, map);
  auto *from = static_cast<poolmap_entry_t *>(stg_alloc(area, items * sizeof(poolmap_entry_t)));
  auto *to = static_cast<poolmap_entry_t *>(stg_alloc(area, items * sizeof(poolmap_entry_t)));
  if (copy == nullptr || from == nullptr || to == nullptr) return TBS_ST_NO_STORAGE;

  std::string_view rest = map;
  for (size_t i = 0; i < items; ++i) {
    const std::string_view item = next_token(rest, kItemSeparator);
    char *in_copy = copy + (item.data() - map);
    in_copy[item.size()] = '\0';
    if (const kesp_status_t status = parse_item(in_copy, check != 0, from[i], to[i])) return status;
  }
  *count = static_cast<int32_t>(items);
  *prefixes = from;
  *targets = to;
  return TBS_ST_OK;
}

kesp_status_t poolmap_crack_mapstring(const char *map, stg_area_t *area, int32_t *count, poolmap_entry_t **prefixes,
                                      poolmap_entry_t **targets) {
  return poolmap_crack_mapstring_and_check(map, area, 1, count, prefixes, targets);
}

kesp_status_t poolmap_crack_mntopts(char *options, stg_area_t *area, int32_t *count, poolmap_entry_t **prefixes,
                                    poolmap_entry_t **targets) {
  if (!all_given(options, area, count, prefixes, targets)) return TBS_ST_INVALID;
  char *map = nullptr;
  if (rgy_find_attrval(options, "poolmap", &map) == TBS_ST_OK && map != nullptr) {
    return poolmap_crack_mapstring(map, area, count, prefixes, targets);
  }
  *count = 0;
  return TBS_ST_OK;
}

kesp_status_t poolmap_translate_pathname(const char *path, int32_t count, const poolmap_entry_t *prefixes,
                                         const poolmap_entry_t *targets, size_t size, char *result) {
  return catch_no_storage([&] {
    // A copy, because the result may be the same buffer.
    const std::string whole = or_empty(path);
    if (const kesp_status_t status = begin_translation(path, count, prefixes, targets, size, result)) return status;
    for (int32_t i = 0; i < count; ++i) {
      const std::string head = whole.substr(0, prefixes[i].entry_length);
      if (!fileutl_pname_equal(head.c_str(), prefixes[i].entry_text)) continue;
      if (copy_text(result, size, targets[i].entry_text + whole.substr(head.size()))) return TBS_ST_OK;
      // A path that was cut would name another file.
      result[0] = '\0';
      return TBS_ST_TOO_LONG;
    }
    return TBS_ST_OK;
  });
}

kesp_status_t poolmap_translate_poolname(const char *pool, int32_t count, const poolmap_entry_t *prefixes,
                                         const poolmap_entry_t *targets, size_t size, char *result) {
  return catch_no_storage([&] {
    const std::string directory = std::string(or_empty(pool)) + "/";
    if (const kesp_status_t status = begin_translation(pool, count, prefixes, targets, size, result)) return status;
    if (count <= 0) return TBS_ST_OK;
    if (directory.size() >= size) return TBS_ST_TOO_LONG;

    const char *translated = nullptr;
    bool fits = true;
    for (int32_t i = 0; i < count; ++i) {
      if (!fileutl_pname_equal(prefixes[i].entry_text, translated != nullptr ? translated : directory.c_str()))
        continue;
      translated = targets[i].entry_text;
      fits = copy_text(result, size, translated);
      if (!fits) kPoolmap.log_internal_error(__LINE__, TBS_CMSG_BUFFER_TOO_SMALL);
    }
    if (translated == nullptr) return TBS_ST_OK;
    if (!fits) return TBS_ST_TOO_LONG;

    if (is_empty(result)) {
      report_error(PoolmapMsg::kBadTranslation, result);
      report(IMSG_REFUSAL, PoolmapMsg::kNeedsSeparator);
      return TBS_ST_FAILED;
    }
    if (char &last = result[std::strlen(result) - 1]; last == '/') last = '\0';
    return TBS_ST_OK;
  });
}
