#include "lib/kesp/client/registry_prop_local/files.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "kesp_base.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "strutl.h"
#include "tbs_product.h"
#include "tbs_status.h"
#include "tls_impl.h"
#include "vnthread.h"

using namespace dorvik;

namespace {

using Path = char[TBS_PATH_SIZE];

const char *path_built_once(Path &path, const char *name) {
  const Lock lock(rgy_prop_local_mutex);
  if (is_empty(path)) tbs_product_host_config_dir(path, name);
  return path;
}

bool add_suffix(char *result, const char *path, const char *suffix) {
  return !is_empty(path) && std::snprintf(result, TBS_PATH_SIZE, "%s%s", path, suffix) < TBS_PATH_SIZE;
}

// Readers see the old file or the new one, never a part of either, and whoever could read the old one can read the
// new one. The ".old" file changes only with a write that succeeds, and is always whole: a demotion puts it back.
kesp_status_t write_file(const char *path, const char *text) {
  const Lock lock(rgy_rewrite_mutex);
  Path backup;
  if (generate_backup_pathname(path, backup) != TBS_ST_OK) return TBS_ST_FAILED;
  return strutl_rewrite(text, path, backup) == TBS_ST_OK ? TBS_ST_OK : TBS_ST_FAILED;
}

bool reads_back(std::string_view word, size_t field_size) {
  return word.size() < field_size && word.find_first_of(kWhiteSpace) == std::string_view::npos;
}

void store_word(std::string_view word, const WordPlace &place) {
  copy_text(place.buffer, place.size, word);
  deliver(place.length, word.size() + 1);
}

}  // namespace

namespace dorvik {

constinit vnthread_mutex_t rgy_prop_local_mutex = VNTHREAD_MUTEX_INITIALIZER;
constinit vnthread_mutex_t rgy_rewrite_mutex = VNTHREAD_MUTEX_INITIALIZER;

const char *region_configuration_pathname() {
  static constinit Path path = "";
  return path_built_once(path, "rgy_region.conf");
}

Stored<char> read_file(const char *path) { return Stored<char>(strutl_read(path)); }

kesp_status_t read_two_words(const char *path, size_t field_size, WordPlace first, WordPlace second,
                             std::string_view first_override) {
  if (first.buffer == nullptr || second.buffer == nullptr) return TBS_ST_INVALID;
  const Stored<char> text = read_file(path);
  if (!text) return TBS_ST_FAILED;

  std::string_view rest = text.get();
  std::string_view first_word = next_token(rest);
  const std::string_view second_word = next_token(rest);
  if (!first_override.empty()) first_word = first_override;
  if (first_word.size() >= std::min(field_size, first.size) ||
      second_word.size() >= std::min(field_size, second.size)) {
    return TBS_ST_FAILED;
  }
  store_word(first_word, first);
  store_word(second_word, second);
  return TBS_ST_OK;
}

kesp_status_t write_two_words(const char *path, size_t field_size, const char *first, const char *second) {
  if (!reads_back(or_empty(first), field_size) || !reads_back(or_empty(second), field_size)) return TBS_ST_FAILED;
  // The reader takes words, not lines: a second word alone would be read back as the first.
  if (is_empty(first) && !is_empty(second)) return TBS_ST_FAILED;
  char text[2 * RGY_HOSTNAME_SIZE + 1];
  std::snprintf(text, sizeof text, "%s\n%s\n", or_empty(first), or_empty(second));
  return write_file(path, text);
}

}  // namespace dorvik

const char *registry_configuration_pathname() {
  static constinit Path path = "";
  return path_built_once(path, "rgy_hosts.conf");
}

kesp_status_t generate_backup_pathname(const char *path, char backup[TBS_PATH_SIZE]) {
  if (!all_given(path, backup)) return TBS_ST_INVALID;
  return add_suffix(backup, path, ".old") ? TBS_ST_OK : TBS_ST_FAILED;
}
