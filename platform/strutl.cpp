#include "strutl.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "stg.h"
#include "sysutl.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

// The stream is closed in every case.
bool write_whole(File file, const char *text) {
  return file && std::fputs(text, file.get()) >= 0 && sysutl_fsync_fptr(file.get()) == 0 &&
         std::fclose(file.release()) == 0;
}

bool take_access(int fd, const struct stat &like) {
  // Only root can give a file away, and the group has to do for the others.
  for (const uid_t owner : {like.st_uid, static_cast<uid_t>(-1)}) {
    if (fchown(fd, owner, like.st_gid) == 0) break;
  }
  return fchmod(fd, like.st_mode & ACCESSPERMS) == 0;
}

}  // namespace

tbs_status_t strutl_kstr_or_str_to_long(const char *text, long *number) {
  std::string_view rest = trimmed(or_empty(text));
  const std::optional<long> digits = take_number<long>(rest);
  long unit = rest.empty() ? 1 : 0;
  if (equal_ignoring_case(rest, "K")) unit = 1024;
  if (equal_ignoring_case(rest, "M")) unit = 1024L * 1024;
  return digits && unit != 0 && !__builtin_mul_overflow(*digits, unit, number) ? TBS_ST_OK : TBS_ST_INVALID;
}

char *strutl_read(const char *path) {
  const File file(std::fopen(path, "re"));
  if (!file) return nullptr;
  char *contents = nullptr;
  size_t capacity = 0;
  const ssize_t length = getdelim(&contents, &capacity, '\0', file.get());
  Stored<char> text(contents);
  if (length >= 0 && !std::ferror(file.get())) return text.release();
  return std::feof(file.get()) ? stg_strdup("") : nullptr;
}

tbs_status_t strutl_write(const char *text, const char *path) {
  return write_whole(File(std::fopen(path, "we")), text) ? TBS_ST_OK : tbs_errno2status(errno);
}

tbs_status_t strutl_write_new(const char *text, const char *path, const struct stat *like) {
  // A leftover of a write that stopped, or a link that someone left in its place.
  unlink(path);
  Descriptor fd(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return tbs_errno2status(errno);
  File file;
  if (like == nullptr || take_access(fd.get(), *like)) file.reset(fdopen(fd.get(), "w"));
  if (file) fd.release();
  if (write_whole(std::move(file), text)) return TBS_ST_OK;

  const int error = errno;
  unlink(path);
  return tbs_errno2status(error);
}
