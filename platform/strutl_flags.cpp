#include "strutl_flags.h"

#include <rpc/rpc.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "platform/common/text.h"
#include "xdr_ez.h"

using namespace dorvik;

namespace {

std::optional<uint32_t> value_of(std::string_view name, std::span<const strutl_flag_item_t> table) {
  for (const strutl_flag_item_t &item : table) {
    if (equal_ignoring_case(name, item.name)) return item.value;
  }
  const std::optional<uint32_t> bits = take_prefix(name, "0x") ? take_number<uint32_t>(name, 16) : std::nullopt;
  return name.empty() ? bits : std::nullopt;
}

}  // namespace

bool_t xdr_strutl_flag_item_t(XDR *xdrs, strutl_flag_item_t *item) {
  return xdr_ez_string8(xdrs, const_cast<char **>(&item->name), XDR_NO_LIMIT) && xdr_u_int(xdrs, &item->value);
}

const char *strutl_flags_to_str(uint32_t mask, const char *separator, const strutl_flag_item_t *table, size_t count) {
  static thread_local char text[1024];
  text[0] = '\0';
  const auto append = [separator](const char *name) {
    const size_t length = std::strlen(text);
    std::snprintf(text + length, sizeof text - length, "%s%s", length > 0 ? separator : "", name);
  };

  uint32_t unnamed = mask;
  for (const strutl_flag_item_t &item : std::span(table, count)) {
    if (item.value == 0 ? mask != 0 : (mask & item.value) != item.value) continue;
    append(item.name);
    unnamed &= ~item.value;
  }
  if (unnamed != 0) {
    char number[16];
    std::snprintf(number, sizeof number, "0x%x", unnamed);
    append(number);
  }
  return text;
}

uint32_t strutl_flags_from_str(const char *text, const char *separators, const strutl_flag_item_t *table,
                               size_t count) {
  uint32_t mask = 0;
  std::string_view rest = or_empty(text);
  for (std::string_view name; !(name = next_token(rest, separators)).empty();) {
    const std::optional<uint32_t> value = value_of(trimmed(name), {table, count});
    if (!value) return 0;
    mask |= *value;
  }
  return mask;
}
