// A marker is an empty file in the host's private directory; its modification time says when it was set. Other users
// may be able to write to that directory, so no existing name is ever opened or followed.
#include "lib/kesp/client/kesp_clnt/markers.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/common/scope.h"
#include "tbs_product.h"

namespace dorvik {
namespace {

void marker_path(char *path, const char *key, const char *item, const char *suffix = "") {
  char name[TBS_PATH_SIZE];
  std::snprintf(name, sizeof name, "marker.%s.%s%s", key, item, suffix);
  tbs_product_host_priv_dir(path, name);
}

}  // namespace

bool kesp_marker_check(const char *key, const char *item, time_t max_age) {
  char path[TBS_PATH_SIZE];
  marker_path(path, key, item);
  struct stat marker = {};
  const time_t now = time(nullptr);
  return lstat(path, &marker) == 0 && S_ISREG(marker.st_mode) && marker.st_mtime <= now &&
         marker.st_mtime >= now - max_age;
}

void kesp_marker_set(const char *key, const char *item) {
  char path[TBS_PATH_SIZE];
  char fresh[TBS_PATH_SIZE];
  marker_path(path, key, item);
  marker_path(fresh, key, item, ".XXXXXX");
  const Descriptor file(mkostemp(fresh, O_CLOEXEC));
  if (!file) return;
  const timespec now{time(nullptr), 0};
  const timespec times[] = {now, now};
  if (futimens(file.get(), times) != 0 || std::rename(fresh, path) != 0) unlink(fresh);
}

}  // namespace dorvik
