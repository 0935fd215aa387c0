/* Texts. */
#ifndef DORVIK_STRUTL_H
#define DORVIK_STRUTL_H

#include <stddef.h>

#include "tbs_status.h"

TBS_BEGIN_DECLS

/* Copies a text into `size` bytes. TBS_ST_TOO_LONG when it had to be cut; a size of 0 writes nothing. */
tbs_status_t strutl_cpy_buf(char *buffer, const char *text, size_t size);

/* A whole file as a text to release with stg_free; null when it cannot be read. */
char *strutl_read(const char *path);

/* Makes `text` the whole contents of a file, in place, and forces it to disk. After a failure errno tells why. */
tbs_status_t strutl_write(const char *text, const char *path);

TBS_END_DECLS

#endif
