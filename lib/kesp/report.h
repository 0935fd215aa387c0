// Messages and trace lines. A module's message enumeration leads to its table through an overload of table_of.
#pragma once

#include <cerrno>
#include <type_traits>

#include "imsg.h"
#include "kesp_base.h"
#include "pfm.h"
#include "platform/common/text.h"
#include "tbs_cmsg.h"
#include "tbs_status.h"

namespace dorvik {

inline constexpr char kFacility[] = "kesp_lib";

inline const kesp_msg_table_t *table_of(tbs_cmsg_t /*message*/) { return &_tbs_cmsg_tbs_msg_table; }

// A null text prints as empty.
template <class T>
auto printable(T argument) {
  static_assert(std::is_scalar_v<T>);
  if constexpr (std::is_convertible_v<T, const char *>) {
    return or_empty(argument);
  } else {
    return argument;
  }
}

template <class Message, class... Arguments>
void report(imsg_severity_t severity, Message message, Arguments... arguments) {
  imsg_print(severity, table_of(message), static_cast<int>(message), printable(arguments)...);
}

template <class Message, class... Arguments>
void report_error(Message message, Arguments... arguments) {
  report(IMSG_ERROR, message, arguments...);
}

// A common message, on behalf of a subsystem.
template <class... Arguments>
void report_shared(const char *subsystem, tbs_cmsg_t message, Arguments... arguments) {
  imsg_print_shared(IMSG_ERROR, subsystem, table_of(message), message, printable(arguments)...);
}

// Reports a failed step of a larger operation and hands its status on.
inline kesp_status_t report_failed(const char *operation, kesp_status_t status) {
  report_error(TBS_CMSG_FAILED, operation, tbs_strerror(status));
  return status;
}

// Reports the system call on a file that has just failed, and returns the status of its error.
template <class Message>
kesp_status_t report_file_error(Message message, const char *path) {
  const int error = errno;
  report_error(message, path, imsg_strerror(error));
  return tbs_errno2status(error);
}

// A format can only be made at compile time, so text from outside never becomes one.
struct Format {
  consteval Format(const char *literal) : text(literal) {}  // NOLINT(google-explicit-constructor)
  const char *text;
};

template <class... Arguments>
void print(imsg_severity_t severity, Format format, Arguments... arguments) {
  imsg_print(severity, format.text, IMSG_LITERAL, printable(arguments)...);
}

// Ask before building the arguments of a trace line.
inline bool tracing(const char *subsystem, int level) {
  return imsg_get_desired_verbosity() >= level && imsg_should_trace(subsystem, level) != 0;
}

// A module as its internal errors name it.
struct Module {
  const char *subsystem;
  const char *source;

  template <class Message, class... Arguments>
  void log_internal_error(int line, Message message, Arguments... arguments) const {
    tbs_log_int_error(subsystem, table_of(message), static_cast<int>(message), source, line, printable(arguments)...);
  }

  kesp_status_t no_storage(int line = __builtin_LINE()) const {
    if (tracing(subsystem, 1)) print(IMSG_TRACE, "malloc failed at %s:%d\n", source, line);
    return TBS_ST_NO_STORAGE;
  }

  void require(bool holds, const char *expression, int line = __builtin_LINE()) const {
    if (!holds) pfm_assert_fail(expression, source, line);
  }

  [[noreturn]] void panic(int line = __builtin_LINE()) const { pfm_panic(source, line); }
};

}  // namespace dorvik
