#include "imsg.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "stg.h"
#include "tbs_cmsg.h"
#include "vnthread.h"

using namespace dorvik;

namespace {

// Guards everything below, and keeps the pieces of one message together.
constinit vnthread_mutex_t output_lock = VNTHREAD_MUTEX_INITIALIZER;
constinit char app_name[1024] = "";
constinit FILE *log_file = nullptr;
// The stream, if any, whose last line is unfinished: listings print one line in several messages.
constinit FILE *unfinished = nullptr;

const char *format_of(const void *table, int index) {
  if (table == nullptr) return "";
  if (index == IMSG_LITERAL) return static_cast<const char *>(table);
  const auto *messages = static_cast<const imsg_table_t *>(table);
  return index >= 0 && index < messages->count ? messages->texts[index] : "";
}

// Formats a message on the stack where it fits, so that running out of memory can still be reported.
class Formatted {
 public:
  Formatted(const void *table, int index, va_list arguments) {
    const char *format = format_of(table, index);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(small_, sizeof small_, format, arguments);
    if (length < 0) small_[0] = '\0';
    if (length >= static_cast<int>(sizeof small_)) {
      const size_t size = static_cast<size_t>(length) + 1;
      large_.reset(static_cast<char *>(stg_malloc(size)));
      if (large_) std::vsnprintf(large_.get(), size, format, again);
    }
    va_end(again);
    whole_ = length >= 0 && (length < static_cast<int>(sizeof small_) || large_);
  }

  const char *text() const { return large_ ? large_.get() : small_; }
  bool whole() const { return whole_; }

 private:
  char small_[1024];
  Stored<char> large_;
  bool whole_;
};

const char *label_of(imsg_severity_t severity) {
  if (severity == IMSG_WARNING) return "Warning: ";
  return severity == IMSG_ERROR ? "Error: " : "";
}

void write_message(imsg_severity_t severity, const char *text) {
  if (*text == '\0') return;
  const Lock lock(output_lock);
  FILE *const terminal = severity <= IMSG_PROGRESS ? stdout : stderr;
  FILE *const stream = log_file != nullptr ? log_file : terminal;
  const char *label = label_of(severity);

  // A warning or an error never continues somebody else's line.
  const bool continues = unfinished == stream && *label == '\0';
  const char *line_break = unfinished == stream && !continues ? "\n" : "";
  const char *name = continues ? "" : app_name;
  std::fprintf(stream, "%s%s%s%s%s", line_break, name, *name != '\0' ? ": " : "", label, text);
  std::fflush(stream);

  if (!std::string_view(text).ends_with('\n')) {
    unfinished = stream;
  } else if (unfinished == stream) {
    unfinished = nullptr;
  }
}

void print_message(imsg_severity_t severity, const void *table, int index, va_list arguments) {
  const KeepErrno keep_errno;
  write_message(severity, Formatted(table, index, arguments).text());
}

}  // namespace

void imsg_print(imsg_severity_t severity, const void *table, int index, ...) {
  va_list arguments;
  va_start(arguments, index);
  print_message(severity, table, index, arguments);
  va_end(arguments);
}

void imsg_print_shared(imsg_severity_t severity, const char * /*subsystem*/, const void *table, int index, ...) {
  va_list arguments;
  va_start(arguments, index);
  print_message(severity, table, index, arguments);
  va_end(arguments);
}

int imsg_sprintf(char *buffer, const void *table, int index, ...) {
  va_list arguments;
  va_start(arguments, index);
  const int length = std::vsprintf(buffer, format_of(table, index), arguments);
  va_end(arguments);
  return length;
}

int imsg_dynamic_len_snprintf(char **text, size_t initial_size, size_t max_size, const void *table, int index, ...) {
  va_list arguments;
  va_start(arguments, index);
  const Formatted message(table, index, arguments);
  va_end(arguments);

  const size_t length = std::strlen(message.text());
  if (!message.whole() || length >= max_size) return -1;
  void *block = stg_malloc(std::max(initial_size, length + 1));
  if (block == nullptr) return -1;
  *text = static_cast<char *>(std::memcpy(block, message.text(), length + 1));
  return static_cast<int>(length);
}

void tbs_log_int_error(const char *subsystem, const void *table, int index, const char *source, int line, ...) {
  va_list arguments;
  va_start(arguments, line);
  const Formatted message(table, index, arguments);
  va_end(arguments);

  const char *end_of_line = std::string_view(message.text()).ends_with('\n') ? "" : "\n";
  imsg_print(IMSG_ERROR, "Internal error in %s (%s, line %d): %s%s", IMSG_LITERAL, subsystem, source, line,
             message.text(), end_of_line);
}

const char *imsg_strerror(int error) {
  static thread_local char text[128];
  return strerror_r(error, text, sizeof text);
}

int imsg_get_desired_verbosity() {
  const char *level = secure_getenv("NORVANE_TRACE_VERBOSITY");
  return level != nullptr && *level >= '1' && *level <= '9' ? *level - '0' : 0;
}

int imsg_should_trace(const char *subsystem, int level) {
  if (imsg_get_desired_verbosity() < level) return 0;
  std::string_view wanted = or_empty(secure_getenv("NORVANE_TRACE_SUBSYS"));
  if (wanted.empty()) return 1;
  while (!wanted.empty()) {
    if (next_token(wanted, ":") == subsystem) return 1;
  }
  return 0;
}

void imsg_set_app_name(const char *name) {
  const Lock lock(output_lock);
  copy_text(app_name, or_empty(name));
}

void imsg_init_daemon(const char *path) {
  FILE *opened = std::fopen(or_empty(path), "ae");
  if (opened == nullptr) {
    imsg_print(IMSG_ERROR, &_tbs_cmsg_tbs_msg_table, TBS_CMSG_CANNOT_OPEN, or_empty(path), imsg_strerror(errno));
    return;
  }
  const Lock lock(output_lock);
  unfinished = nullptr;
  const File previous(std::exchange(log_file, opened));
}
