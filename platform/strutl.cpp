#include "strutl.h"

#include <stdio.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "stg.h"
#include "sysutl.h"
#include "tbs_status.h"

using namespace dorvik;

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
  File file(std::fopen(path, "we"));
  const bool written = file && std::fputs(text, file.get()) >= 0 && sysutl_fsync_fptr(file.get()) == 0 &&
                       std::fclose(file.release()) == 0;
  return written ? TBS_ST_OK : tbs_errno2status(errno);
}
