#include "fileutl.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sysutl.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

tbs_status_t status_of(int result) { return result == 0 ? TBS_ST_OK : tbs_errno2status(errno); }

}  // namespace

int fileutl_is_localhost(const char *host) {
  for (const char *local : {"", "localhost", "127.0.0.1", "::1", sysutl_myhostname()}) {
    if (equal_ignoring_case(or_empty(host), local)) return 1;
  }
  return 0;
}

tbs_status_t fileutl_path_host(const char *path, char *host, size_t size) {
  std::string_view rest = or_empty(path);
  const bool mounted = take_prefix(rest, "/net/");
  const std::string_view name = rest.substr(0, rest.find_first_of(mounted ? "/" : ":/"));
  if (name.empty() || (!mounted && !rest.substr(name.size()).starts_with(":/"))) return TBS_ST_NOT_FOUND;
  return copy_text(host, size, name) ? TBS_ST_OK : TBS_ST_TOO_LONG;
}

int fileutl_pname_equal(const char *a, const char *b) { return std::string_view(a) == b; }

tbs_status_t fileutl_stat(const char *path, struct stat *status) { return status_of(stat(path, status)); }

int fileutl_exists(const char *path) {
  struct stat status = {};
  return stat(path, &status) == 0;
}

FILE *fileutl_fopen_regular(const char *path, const char *mode) {
  const bool writes = std::string_view(mode) == "r+";
  // Only the opening of a FIFO or a device can wait; O_NONBLOCK changes nothing for a regular file.
  Descriptor fd(open(path, (writes ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC));
  struct stat status = {};
  if (!fd || fstat(fd.get(), &status) != 0) return nullptr;
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return nullptr;
  }
  FILE *stream = fdopen(fd.get(), writes ? "r+" : "r");
  if (stream != nullptr) fd.release();
  return stream;
}

tbs_status_t fileutl_rm(const char *path) { return status_of(unlink(path)); }

tbs_status_t fileutl_rename(const char *from, const char *to) { return status_of(std::rename(from, to)); }
