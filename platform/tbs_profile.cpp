#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "strutl.h"
#include "tbs_product.h"

using namespace dorvik;

namespace {

Stored<char> read_profile() {
  const char *named = secure_getenv("NORVANE_PROFILE");
  if (!is_empty(named)) return Stored<char>(strutl_read(named));
  const char *home = secure_getenv("HOME");
  char path[TBS_PATH_SIZE];
  if (is_empty(home) || std::snprintf(path, sizeof path, "%s/.norvane_profile", home) >= TBS_PATH_SIZE) return nullptr;
  return Stored<char>(strutl_read(path));
}

}  // namespace

int tbs_check_profile(const char *command, const char *option, const char **argument) {
  const Stored<char> profile = read_profile();
  for (std::string_view lines = or_empty(profile.get()); !lines.empty();) {
    std::string_view line = next_token(lines, "\n");
    if (next_token(line) != command || next_token(line) != option) continue;
    static thread_local char found[TBS_PATH_SIZE];
    copy_text(found, trimmed(line));
    *argument = is_empty(found) ? nullptr : found;
    return 1;
  }
  return 0;
}
