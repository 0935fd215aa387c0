/* The status space that all programs of the system share. Statuses travel on the wire: never renumber them. */
#ifndef DORVIK_TBS_STATUS_H
#define DORVIK_TBS_STATUS_H

#include <stdint.h>

#include "tbs_decls.h"

TBS_BEGIN_DECLS

typedef uint32_t tbs_status_t;

#define TBS_ST_OK 0U
#define TBS_ST_FAILED 1001U       /* general failure */
#define TBS_ST_NOT_FOUND 1002U    /* an item or argument is absent */
#define TBS_ST_RPC_FAILED 1004U   /* a remote call failed */
#define TBS_ST_MISMATCH 1007U     /* protocol or version mismatch */
#define TBS_ST_ID_TAKEN 1026U     /* the identifier of a new entry is in use: get another and retry */
#define TBS_ST_UNREACHABLE 1029U  /* the host does not answer */
#define TBS_ST_NAMES_BUSY 1031U   /* the name service is busy */
#define TBS_ST_NO_PORT 1035U      /* no port of the configured range could be bound */
#define TBS_ST_NO_FILE 1052U      /* a file or a configuration key is missing */
#define TBS_ST_NO_STORAGE 1062U   /* out of memory */
#define TBS_ST_NO_ACCESS 1063U    /* access denied */
#define TBS_ST_EXISTS 1067U       /* the item exists already */
#define TBS_ST_INVALID 1072U      /* invalid value or argument */
#define TBS_ST_NO_COPY 1078U      /* out of memory for the copy of a name */
#define TBS_ST_TOO_LONG 1084U     /* a text does not fit its buffer */
#define TBS_ST_SYSTEM_BASE 20000U /* plus errno: a system error without a status of its own */

/* The text of a status. It is valid until the calling thread's next call. */
const char *tbs_strerror(tbs_status_t status);

/* The status for a system error number. Never TBS_ST_OK, not even for 0. */
tbs_status_t tbs_errno2status(int error);

TBS_END_DECLS

#endif
