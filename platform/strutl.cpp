#include "strutl.h"

#include <cstdio>

#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sysutl.h"

using namespace dorvik;

tbs_status_t strutl_cpy_buf(char *buffer, const char *text, size_t size) {
  return copy_text(buffer, size, or_empty(text)) ? TBS_ST_OK : TBS_ST_TOO_LONG;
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
