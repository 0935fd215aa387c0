/* Uuids. Pointers must not be null unless a function says otherwise. */
#ifndef DORVIK_TBS_UUID_H
#define DORVIK_TBS_UUID_H

#include <stdint.h>

#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/* The bytes lie in the order of the uuid's text. */
typedef struct tbs_uuid_t {
  uint8_t bytes[16];
} tbs_uuid_t;

#define TBS_UUID_STR_SIZE 37

/* Orders two uuids as memcmp does. */
int tbs_uuid_cmp(const tbs_uuid_t *a, const tbs_uuid_t *b);

/* Nonzero when the uuids are equal. */
int tbs_uuid_eq(const tbs_uuid_t *a, const tbs_uuid_t *b);

/* Writes the RFC 4122 text, in lower case, and returns the buffer. A null uuid has no text: the result is null. */
char *tbs_uuid_to_str(const tbs_uuid_t *uuid, char buffer[TBS_UUID_STR_SIZE]);

/* Reads the RFC 4122 text. TBS_ST_INVALID, with the uuid untouched, for any other text. */
tbs_status_t tbs_str_to_uuid(const char *text, tbs_uuid_t *uuid);

TBS_END_DECLS

#endif
