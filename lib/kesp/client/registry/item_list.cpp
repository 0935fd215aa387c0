/*
 * Converts registry entries between their text form, a run of "key=value;" items, and a growable
 * list of key and value strings. split_item is the one parser: is_text_form only tries it on a
 * text, while rgy_expand_flex_entry passes what it finds to append_item. rgy_gather_flex_entry
 * goes the other way, and rgy_destroy_flex_entry frees the strings that append_item stored. The
 * last two functions allocate and free the arrays of records in which a server's replies arrive.
 */
#include "lib/kesp/client/registry/item_list.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "kesp_base.h"
#include "lib/kesp/growable_array.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "registry.h"
#include "registry_xdr.h"
#include "stg.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

constexpr size_t kNowhere = std::string_view::npos;

// A null array or a negative count gives an empty span, so the loops over a list need no checks of
// their own.
std::span<rgy_item_t> items_of(const rgy_flex_entry_t &list) {
  return {list.items, list.items != nullptr ? static_cast<size_t>(std::max(list.count, 0)) : 0};
}

struct Item {
  std::string_view key;
  std::string_view value;
};

// Splits off the item at the front of `rest`; none when the text is malformed there. A value runs up to the ";"
// before the next key, or at the end of the text.
std::optional<Item> split_item(std::string_view &rest) {
  // Keys start with "-", so only ";-" ends a value inside the text. "-a=x;y;-b=2;" gives "-a" with
  // "x;y", then "-b" with "2".
  const size_t equals = rest.find('=');
  if (equals == kNowhere) return std::nullopt;
  size_t end = rest.find(";-", equals);
  if (end == kNowhere && rest.ends_with(';')) end = rest.size() - 1;
  // The last item needs its ";" as well: "-a=1" is malformed.
  if (end == kNowhere) return std::nullopt;
  const Item item{rest.substr(0, equals), rest.substr(equals + 1, end - equals - 1)};
  // Drops the ";" but keeps the "-" that opens the next key.
  rest.remove_prefix(end + 1);
  return item;
}

}  // namespace

namespace dorvik {

bool is_text_form(const char *text) {
  if (text == nullptr) return false;
  for (std::string_view rest = text; !rest.empty();) {
    if (!split_item(rest)) return false;
  }
  return true;
}

bool append_item(rgy_flex_entry_t &list, std::string_view key, std::string_view value) {
  Stored<char> key_copy = stored_text(key);
  Stored<char> value_copy = stored_text(value);
  // Everything that can fail comes before the list changes. On failure the guards free whichever
  // copy was made.
  if (!key_copy || !value_copy || !reserve_growable(list.items, static_cast<uint32_t>(list.count) + 1)) return false;
  list.items[list.count++] = {key_copy.release(), value_copy.release()};
  return true;
}

}  // namespace dorvik

rgy_item_t *rgy_find_item(const rgy_flex_entry_t *list, const char *key) {
  if (list == nullptr || key == nullptr) return nullptr;
  const std::span<rgy_item_t> items = items_of(*list);
  // Searches from the back, so of two items with the same key the one added last is found.
  const auto last = std::find_if(items.rbegin(), items.rend(),
                                 [key](const rgy_item_t &item) { return std::strcmp(item.key, key) == 0; });
  return last != items.rend() ? &*last : nullptr;
}

kesp_status_t rgy_validate_string(const char *value) {
  return std::strpbrk(or_empty(value), ";\n") == nullptr ? TBS_ST_OK : TBS_ST_INVALID;
}

kesp_status_t rgy_expand_flex_entry(const char *text, rgy_flex_entry_t *list) {
  if (list == nullptr) return TBS_ST_INVALID;
  *list = {};
  if (text == nullptr) return TBS_ST_INVALID;
  if (!reserve_growable(list->items, 1)) return TBS_ST_NO_STORAGE;
  for (std::string_view rest = text; !rest.empty();) {
    const std::optional<Item> item = split_item(rest);
    if (item && append_item(*list, item->key, item->value)) continue;
    // All or nothing: the items read before the bad one are freed too.
    rgy_destroy_flex_entry(list);
    return TBS_ST_INVALID;
  }
  return TBS_ST_OK;
}

kesp_status_t rgy_gather_flex_entry(const rgy_flex_entry_t *list, char **text) {
  if (list == nullptr || text == nullptr) return TBS_ST_INVALID;
  *text = nullptr;
  char buffer[RGY_MAX_TEXT + 1] = "";
  size_t length = 0;
  for (const rgy_item_t &item : items_of(*list)) {
    if (rgy_validate_string(item.value) != TBS_ST_OK) return TBS_ST_FAILED;
    // snprintf returns the length it needed, not what it wrote. Checking the sum in each round
    // keeps `length` within the buffer for the next one, and a negative result returns before the
    // wrapped length is used.
    const int added =
        std::snprintf(buffer + length, sizeof buffer - length, "%s=%s;", or_empty(item.key), or_empty(item.value));
    length += static_cast<size_t>(added);
    if (added < 0 || length > RGY_MAX_TEXT) return TBS_ST_FAILED;
  }
  *text = stg_strdup(buffer);
  return *text != nullptr ? TBS_ST_OK : TBS_ST_FAILED;
}

void rgy_destroy_flex_entry(rgy_flex_entry_t *list) {
  if (list == nullptr) return;
  for (const rgy_item_t &item : items_of(*list)) {
    stg_free(item.key);
    stg_free(item.value);
  }
  free_growable(list->items);
  list->count = 0;
}

rgy_svr_entry_t *rgy_elist_alloc(int32_t count) {
  if (count < 0) return nullptr;
  auto *elist = static_cast<rgy_svr_entry_t *>(stg_malloc(static_cast<size_t>(count) * sizeof(rgy_svr_entry_t)));
  // Zeroed records let rgy_elist_free run over an array that was only partly filled.
  if (elist != nullptr) std::fill_n(elist, count, rgy_svr_entry_t{});
  return elist;
}

void rgy_elist_free(rgy_svr_entry_t *elist, int32_t count) {
  for (int32_t i = 0; elist != nullptr && i < count; ++i) stg_free(elist[i].text);
  stg_free(elist);
}
