#include "strutl.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "fileutl.h"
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

// Counts this process's new files, which with its number names each one apart from any other write's.
constinit std::atomic<unsigned long> new_files_made{0};

// The folder of the file whose name starts at `name`, open for the renames in it and for its syncs.
Descriptor open_folder(const char *path, const char *name) {
  const std::string_view above(path, static_cast<size_t>(name - path));  // with its closing slash
  char folder[PATH_MAX] = ".";
  if (!above.empty() && !copy_text(folder, above)) {
    errno = ENAMETOOLONG;
    return Descriptor();
  }
  return Descriptor(open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Only a privileged process can give a file away, and another keeps it as its own; but the group must be given, or the
// text would be shown to the process's group and hidden from the one that could read it.
bool take_access(int fd, mode_t mode, uid_t owner, gid_t group) {
  if (fchown(fd, owner, group) != 0 && (owner == STRUTL_NEW_OWNER || fchown(fd, STRUTL_NEW_OWNER, group) != 0))
    return false;
  return mode == STRUTL_NEW_MODE || fchmod(fd, mode & ACCESSPERMS) == 0;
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

tbs_status_t strutl_write_new(const char *text, const char *path, const char *backup, mode_t mode, uid_t owner,
                              gid_t group) {
  const char *last_slash = std::strrchr(path, '/');
  const char *name = last_slash != nullptr ? last_slash + 1 : path;
  const Descriptor folder = open_folder(path, name);
  if (!folder) return tbs_errno2status(errno);
  char fresh[NAME_MAX + 1];
  Descriptor fd;
  do {
    const int length =
        std::snprintf(fresh, sizeof fresh, "%s.new.%ld.%lu", name, static_cast<long>(getpid()), new_files_made++);
    if (length < 0 || static_cast<size_t>(length) >= sizeof fresh) return tbs_errno2status(ENAMETOOLONG);
    fd.reset(openat(folder.get(), fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  } while (!fd && errno == EEXIST);
  if (!fd) return tbs_errno2status(errno);

  // The name is this call's alone, so removing it can take nothing from another write.
  ScopeExit remove_fresh([&] {
    const KeepErrno keep_errno;
    unlinkat(folder.get(), fresh, 0);
  });
  File file;
  if (take_access(fd.get(), mode, owner, group)) file.reset(fdopen(fd.get(), "w"));
  if (file) fd.release();
  if (!write_whole(std::move(file), text)) return tbs_errno2status(errno);
  if (backup != nullptr) {
    fileutl_rm(backup);
    fileutl_cp(path, backup);
  }
  if (renameat(folder.get(), fresh, folder.get(), name) != 0) return tbs_errno2status(errno);
  remove_fresh.dismiss();
  return fsync(folder.get()) == 0 ? TBS_ST_OK : tbs_errno2status(errno);
}

tbs_status_t strutl_rewrite(const char *text, const char *path) {
  struct stat old = {};
  if (stat(path, &old) != 0)
    return strutl_write_new(text, path, nullptr, STRUTL_NEW_MODE, STRUTL_NEW_OWNER, STRUTL_NEW_GROUP);
  return strutl_write_new(text, path, nullptr, old.st_mode, old.st_uid, old.st_gid);
}
