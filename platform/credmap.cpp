#include "credmap.h"

#include <unistd.h>

#include <algorithm>

#include "platform/common/scope.h"
#include "sysutl.h"

using namespace dorvik;

namespace {

AUTH *create_authunix(uid_t uid, gid_t gid, int group_count, gid_t *groups) {
  return authunix_create(const_cast<char *>(sysutl_myhostname()), uid, gid, group_count, groups);
}

}  // namespace

AUTH *credmap_authunix_create_nobody() { return create_authunix(CREDMAP_NOBODY, CREDMAP_NOBODY, 0, nullptr); }

AUTH *credmap_auth_create_default(const char * /*host*/) {
  const int room = getgroups(0, nullptr);
  if (room < 0) return nullptr;
  const Stored<gid_t> groups(static_cast<gid_t *>(stg_malloc(static_cast<size_t>(room) * sizeof(gid_t))));
  if (!groups) return nullptr;
  const int count = getgroups(room, groups.get());
  if (count < 0 || count > room) return nullptr;
  return create_authunix(geteuid(), getegid(), std::min(count, NGRPS), groups.get());
}
