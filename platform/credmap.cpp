#include "credmap.h"

#include <rpc/rpc.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/process_groups.h"
#include "sysutl.h"

using namespace dorvik;

namespace {

AUTH *create_authunix(uid_t uid, gid_t gid, int group_count, gid_t *groups) {
  return authunix_create(const_cast<char *>(sysutl_myhostname()), uid, gid, group_count, groups);
}

}  // namespace

AUTH *credmap_authunix_create_nobody() { return create_authunix(CREDMAP_NOBODY, CREDMAP_NOBODY, 0, nullptr); }

AUTH *credmap_auth_create_default(const char * /*host*/) {
  gid_t groups[NGRPS];
  const int count = first_process_groups(groups);
  return count >= 0 ? create_authunix(geteuid(), getegid(), count, groups) : nullptr;
}
