#include <cstring>

#include "kesp_base.h"
#include "platform/common/text.h"
#include "registry.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

char *skip_space(char *text) {
  while (is_space(*text)) ++text;
  return text;
}

}  // namespace

kesp_status_t rgy_find_attrval(char *list, const char *name, char **value) {
  if (name == nullptr || value == nullptr) return TBS_ST_INVALID;
  *value = nullptr;
  for (char *piece = list; piece != nullptr; piece = std::strchr(piece, ',')) {
    piece = skip_space(piece + std::strspn(piece, ","));
    // A blank before the "=" belongs to the name, and one before the next "," to the value.
    char *name_end = piece + std::strcspn(piece, "=;,");
    if (name_end == piece || std::string_view(piece, name_end) != name) continue;

    char *found = *name_end == '=' ? skip_space(name_end + 1) : name_end;
    const size_t length = std::strcspn(found, ";,");
    *(length > 0 ? found + length : name_end) = '\0';
    if (length > 0) *value = found;
    return TBS_ST_OK;
  }
  return TBS_ST_NOT_FOUND;
}
