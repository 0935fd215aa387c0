/* Texts. Pointers must not be null unless a function says otherwise. */
#ifndef DORVIK_STRUTL_H
#define DORVIK_STRUTL_H

#include <stddef.h>
#include <sys/stat.h>

#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/*
 * Reads a decimal number, with white space around it. A closing K multiplies it by 1024 and an M by 1024 * 1024, in
 * either case. TBS_ST_INVALID for any other text, and for a number that does not fit.
 */
tbs_status_t strutl_kstr_or_str_to_long(const char *text, long *number);

/* A whole file as a text to release with stg_free; null when it cannot be read. */
char *strutl_read(const char *path);

/* Makes `text` the whole contents of a file, in place, and forces it to disk. After a failure errno tells why. */
tbs_status_t strutl_write(const char *text, const char *path);

/*
 * Makes `text` the whole contents of a new file, forced to disk, to be renamed over the file that it replaces. What
 * lies at `path` already is removed first: a link itself, never what it points to. A name that is still taken then
 * fails the write, so no existing file is ever opened. The new file has the mode that fopen would give it or, when
 * `like` is given, that file's group and mode, and its owner where the process may give a file away. After a failure
 * errno tells why, and nothing that this call made is left at `path`.
 */
tbs_status_t strutl_write_new(const char *text, const char *path, const struct stat *like);

TBS_END_DECLS

#endif
