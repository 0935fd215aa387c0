/*
 * Messages and tracing.
 *
 * Severities 0 and 1 go to standard output and the others to standard error, until imsg_init_daemon names a log file.
 * A message that starts a line is preceded by the application name, if one is set; a warning also by "Warning: " and
 * an error by "Error: ". Printing leaves errno as it was.
 *
 * Tracing is on when NORVANE_TRACE_VERBOSITY holds a level from 1 to 5. NORVANE_TRACE_SUBSYS, when set, limits it to
 * the subsystems that it lists, separated by ":".
 *
 * Pointers must not be null unless a function says otherwise.
 */
#ifndef DORVIK_IMSG_H
#define DORVIK_IMSG_H

#include <stddef.h>
#include <stdint.h>

#include "tbs_decls.h"

TBS_BEGIN_DECLS

typedef enum imsg_severity_t {
  IMSG_INFO = 0,     /* information and listings */
  IMSG_PROGRESS = 1, /* progress marks */
  IMSG_WARNING = 4,
  IMSG_ERROR = 6,
  IMSG_REFUSAL = 7, /* bad input or denied access, often the second line of an error */
  IMSG_TRACE = 8
} imsg_severity_t;

typedef struct imsg_table_t {
  const char *facility;
  const char *subsystem;
  uint16_t facility_number;
  uint16_t count;
  const char *const *texts; /* printf formats */
  const uint16_t *numbers;  /* the catalogue number of each text */
} imsg_table_t;

/* In place of an index: the `table` argument is itself the format. */
#define IMSG_LITERAL (-1)

/* Prints text `index` of the imsg_table_t at `table`, with printf arguments. */
void imsg_print(imsg_severity_t severity, const void *table, int index, ...);

/* The same for a text of another module's table, on behalf of `subsystem`. */
void imsg_print_shared(imsg_severity_t severity, const char *subsystem, const void *table, int index, ...);

/* Formats a message into a buffer that is known to hold it. Returns its length, negative on failure. */
int imsg_sprintf(char *buffer, const void *table, int index, ...);

/*
 * Formats a message into a block of `initial_size` to `max_size` bytes, which the caller frees with stg_free. Returns
 * its length; negative, with *text untouched, when it needs more or there is no storage.
 */
int imsg_dynamic_len_snprintf(char **text, size_t initial_size, size_t max_size, const void *table, int index, ...);

/* Reports something that should not happen, with its place in the source. Processing goes on. */
void tbs_log_int_error(const char *subsystem, const void *table, int index, const char *source, int line, ...);

/* The text of a system error. It is valid until the calling thread's next call. */
const char *imsg_strerror(int error);

/* The highest trace level that is wanted; 0 when tracing is off. */
int imsg_get_desired_verbosity(void);

/* Nonzero when `subsystem` is traced at `level`. */
int imsg_should_trace(const char *subsystem, int level);

/* Sets the text that precedes later messages. It is cut to 1023 characters. */
void imsg_set_app_name(const char *name);

/* Appends all later messages to a file. When it cannot be opened that is reported, and nothing changes. */
void imsg_init_daemon(const char *path);

enum { IMSG_PROMPT_FAILED = 0, IMSG_PROMPT_ANSWERED = 2 };

/*
 * Reads a line without echo from the terminal or, when there is none, from standard input. With IMSG_PROMPT_ANSWERED
 * *answer is a heap block, which the caller wipes and releases with stg_free. The interrupt key cancels the prompt.
 */
int imsg_prompt_password(const char *prompt, char **answer);

TBS_END_DECLS

#endif
