#include "strutl.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fileutl.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "stg.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

tbs_status_t failure() { return tbs_errno2status(errno); }

// Room for the name that a write gives a file of its own for a moment: a dot, its kind, the writer's process
// namespace and number, and a count, which fit a folder whatever the name of the file that is rewritten.
using OwnName = char[64];

// Counts this process's names, which with its number set each one apart from any other write's.
constinit std::atomic<unsigned long> names_made{0};

// A process number tells whether its writer lives only within the namespace that numbered it, which the name says. 0
// where the namespace cannot be told.
unsigned long own_pid_namespace() {
  struct stat status = {};
  return stat("/proc/self/ns/pid", &status) == 0 ? static_cast<unsigned long>(status.st_ino) : 0;
}

void make_name(OwnName &name, const char *kind) {
  std::snprintf(name, sizeof name, ".%s.%lu.%ld.%lu", kind, own_pid_namespace(), static_cast<long>(getpid()),
                names_made++);
}

// Takes the last ".part" off `name`; nothing when there is no dot.
std::string_view take_last_part(std::string_view &name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view part = name.substr(dot + 1);
  name = name.substr(0, dot);
  return part;
}

bool all_digits(std::string_view part) {
  return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
}

// A name that a writer of this namespace gave a file of its own, ".new.<namespace>.<pid>.<count>" or the same with
// ".old", whose writer is gone. Such a writer was killed before its renames, and only a later write can take the name
// away.
bool left_by_a_dead_writer(std::string_view name, std::string_view pid_namespace) {
  if (!all_digits(take_last_part(name))) return false;
  std::string_view number = take_last_part(name);
  if (take_last_part(name) != pid_namespace || (name != ".new" && name != ".old")) return false;
  const std::optional<pid_t> writer = take_number<pid_t>(number);
  return writer && number.empty() && *writer > 0 && kill(*writer, 0) != 0 && errno == ESRCH;
}

// A writer that cannot tell its namespace cannot tell whose names it sees, and takes none away.
void take_away_leftovers(int folder) {
  const unsigned long pid_namespace = own_pid_namespace();
  if (pid_namespace == 0) return;
  Descriptor listing(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::unique_ptr<DIR, ReleaseWith<closedir>> names(listing ? fdopendir(listing.get()) : nullptr);
  if (!names) return;
  listing.release();
  const std::string own = std::to_string(pid_namespace);
  while (const dirent *entry = readdir(names.get())) {
    if (left_by_a_dead_writer(entry->d_name, own)) unlinkat(folder, entry->d_name, 0);
  }
}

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

bool write_text(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    text.remove_prefix(static_cast<size_t>(written));
  }
  return fsync(fd) == 0;
}

bool copy_contents(int from, int to) {
  constexpr size_t kPiece = 1 << 20;
  ssize_t copied = 0;
  do {
    copied = sendfile(to, from, nullptr, kPiece);
  } while (copied > 0 || (copied < 0 && errno == EINTR));
  return copied == 0 && fsync(to) == 0;
}

// Links an unnamed file into the folder under a name of the writer's own.
bool name_unnamed(int fd, int folder, const char *kind, OwnName &name) {
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  do {
    make_name(name, kind);
    if (linkat(AT_FDCWD, link, folder, name, AT_SYMLINK_FOLLOW) == 0) return true;
    // Without the process file system, only a privileged process can name the file through its descriptor.
    if (errno == ENOENT && linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return true;
  } while (errno == EEXIST);
  name[0] = '\0';
  return false;
}

// Makes a file of the writer's own in the folder, whole and on disk once `fill` has written it, under `name`. It stays
// unnamed until then where the file system allows it, so that a writer that dies on the way leaves nothing behind.
bool make_whole(int folder, const char *kind, OwnName &name, const std::function<bool(int fd)> &fill) {
  if (const Descriptor unnamed(openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)); unnamed) {
    if (!fill(unnamed.get())) return false;
    if (name_unnamed(unnamed.get(), folder, kind, name)) return true;
  }
  // A file system without unnamed files, or a process that may not name one: the file has its name from the start.
  Descriptor named;
  do {
    make_name(name, kind);
    named.reset(openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  } while (!named && errno == EEXIST);
  if (named && fill(named.get())) return true;
  if (named) {
    const KeepErrno keep_errno;
    unlinkat(folder, name, 0);
  }
  name[0] = '\0';
  return false;
}

bool is_regular(int folder, const char *name, struct stat &status) {
  return fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
}

// Keeps the regular file that stands at `name` under a name of the writer's own: a second link to it, which needs no
// copy and keeps its access, or where it may not be linked a whole copy with its access. Nothing else that stands there
// is kept, nor opened in a way that could wait or follow a link.
bool keep_backup(int folder, const char *name, OwnName &kept) {
  struct stat standing = {};
  if (!is_regular(folder, name, standing)) return false;
  do {
    make_name(kept, "old");
    if (linkat(folder, name, folder, kept, 0) == 0) {
      if (is_regular(folder, kept, standing)) return true;
      unlinkat(folder, kept, 0);
      kept[0] = '\0';
      return false;
    }
  } while (errno == EEXIST);

  const Descriptor old(openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!old || fstat(old.get(), &standing) != 0 || !S_ISREG(standing.st_mode)) return false;
  return make_whole(folder, "old", kept, [&](int fd) {
    return take_access(fd, standing.st_mode, standing.st_uid, standing.st_gid) && copy_contents(old.get(), fd);
  });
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
  const File file(fileutl_fopen_regular(path, "r"));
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
  if (!folder) return failure();
  take_away_leftovers(folder.get());

  OwnName fresh = "";
  OwnName kept = "";
  // The names are this call's alone, so removing them can take nothing from another write.
  const ScopeExit remove_own([&] {
    const KeepErrno keep_errno;
    for (const char *own : {fresh, kept}) {
      if (!is_empty(own)) unlinkat(folder.get(), own, 0);
    }
  });
  if (!make_whole(folder.get(), "new", fresh,
                  [&](int fd) { return take_access(fd, mode, owner, group) && write_text(fd, or_empty(text)); }))
    return failure();
  if (backup != nullptr) keep_backup(folder.get(), name, kept);
  if (renameat(folder.get(), fresh, folder.get(), name) != 0) return failure();
  fresh[0] = '\0';
  // A rename between two links to one file, as when another process kept the same backup, does nothing: the own name
  // then still stands, and goes with the other names of this call.
  if (!is_empty(kept)) renameat(folder.get(), kept, AT_FDCWD, backup);
  return fsync(folder.get()) == 0 ? TBS_ST_OK : failure();
}

tbs_status_t strutl_rewrite(const char *text, const char *path, const char *backup) {
  struct stat old = {};
  // Only a regular file hands on its access: a link is replaced, never read through.
  if (lstat(path, &old) != 0 || !S_ISREG(old.st_mode))
    return strutl_write_new(text, path, backup, STRUTL_NEW_MODE, STRUTL_NEW_OWNER, STRUTL_NEW_GROUP);
  return strutl_write_new(text, path, backup, old.st_mode, old.st_uid, old.st_gid);
}
