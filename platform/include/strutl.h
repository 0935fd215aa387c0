/* Texts. */
#ifndef DORVIK_STRUTL_H
#define DORVIK_STRUTL_H

#include <stddef.h>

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

TBS_END_DECLS

#endif
