// The two-word files of the registry client.
#pragma once

#include <cstddef>
#include <string_view>

#include "kesp_base.h"
#include "platform/common/scope.h"
#include "registry_prop_local.h"  // IWYU pragma: export
#include "vnthread.h"

namespace dorvik {

// Guards the cached paths and the process default region. Nothing else is locked while it is held.
extern vnthread_mutex_t rgy_prop_local_mutex;

// Serialises this process's rewrites, which share the ".old" names. Hold it to change a file by what it holds now.
extern vnthread_mutex_t rgy_rewrite_mutex;

const char *region_configuration_pathname();

// Null when the file cannot be read.
Stored<char> read_file(const char *path);

// Where one word of a file goes.
struct WordPlace {
  char *buffer;
  size_t size;
  size_t *length;
};

// Reads both words or neither. `field_size` bounds a word of this file; `first_override`, unless empty, replaces one.
kesp_status_t read_two_words(const char *path, size_t field_size, WordPlace first, WordPlace second,
                             std::string_view first_override = {});

kesp_status_t write_two_words(const char *path, size_t field_size, const char *first, const char *second);

}  // namespace dorvik
