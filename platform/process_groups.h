#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/common/scope.h"
#include "stg.h"

namespace dorvik {

// Copies as many of the process's groups as fit, and returns how many; -1 with errno set on failure.
inline int first_process_groups(std::span<gid_t> groups) {
  const int room = std::max(getgroups(0, nullptr), 1);
  const Stored<gid_t> all(static_cast<gid_t *>(stg_malloc(static_cast<size_t>(room) * sizeof(gid_t))));
  const int count = all ? std::min(getgroups(room, all.get()), static_cast<int>(groups.size())) : -1;
  std::copy_n(all.get(), count, groups.begin());
  return count;
}

}  // namespace dorvik
