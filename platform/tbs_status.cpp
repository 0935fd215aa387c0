#include "tbs_status.h"

#include <cerrno>
#include <cstdio>

#include "imsg.h"

namespace {

struct StatusText {
  tbs_status_t status;
  const char *text;
};

constexpr StatusText kStatusTexts[] = {
    {TBS_ST_OK, "success"},
    {TBS_ST_FAILED, "operation failed"},
    {TBS_ST_NOT_FOUND, "not found"},
    {TBS_ST_RPC_FAILED, "remote call failed"},
    {TBS_ST_MISMATCH, "protocol or version mismatch"},
    {TBS_ST_ID_TAKEN, "identifier already taken"},
    {TBS_ST_UNREACHABLE, "host does not answer"},
    {TBS_ST_NAMES_BUSY, "name service busy"},
    {TBS_ST_NO_PORT, "no free port in range"},
    {TBS_ST_NO_FILE, "no such file or key"},
    {TBS_ST_NO_STORAGE, "out of memory"},
    {TBS_ST_NO_ACCESS, "access denied"},
    {TBS_ST_EXISTS, "already exists"},
    {TBS_ST_INVALID, "invalid value or argument"},
    {TBS_ST_NO_COPY, "out of memory for a name"},
    {TBS_ST_TOO_LONG, "text too long"},
};

// The kernel keeps its error numbers below this.
constexpr tbs_status_t kErrnoLimit = 4096;

}  // namespace

const char *tbs_strerror(tbs_status_t status) {
  for (const StatusText &known : kStatusTexts) {
    if (known.status == status) return known.text;
  }
  if (status > TBS_ST_SYSTEM_BASE && status < TBS_ST_SYSTEM_BASE + kErrnoLimit) {
    return imsg_strerror(static_cast<int>(status - TBS_ST_SYSTEM_BASE));
  }
  static thread_local char text[32];
  std::snprintf(text, sizeof text, "status %u", status);
  return text;
}

tbs_status_t tbs_errno2status(int error) {
  switch (error) {
    case ENOENT:
      return TBS_ST_NO_FILE;
    case ENOMEM:
      return TBS_ST_NO_STORAGE;
    case EACCES:
    case EPERM:
      return TBS_ST_NO_ACCESS;
    case EEXIST:
      return TBS_ST_EXISTS;
    case EINVAL:
      return TBS_ST_INVALID;
    case ENAMETOOLONG:
      return TBS_ST_TOO_LONG;
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH:
      return TBS_ST_UNREACHABLE;
    default:
      return error > 0 ? TBS_ST_SYSTEM_BASE + static_cast<tbs_status_t>(error) : TBS_ST_FAILED;
  }
}
