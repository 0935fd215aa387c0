/* The messages that are common to all modules. */
#ifndef DORVIK_TBS_CMSG_H
#define DORVIK_TBS_CMSG_H

#include "imsg.h"
#include "tbs_decls.h"

TBS_BEGIN_DECLS

typedef enum tbs_cmsg_t {
  TBS_CMSG_TEXT = 0,              /* a text, printed unchanged */
  TBS_CMSG_END_OF_LINE = 1,       /* no arguments */
  TBS_CMSG_CANNOT_OPEN = 18,      /* path, error text */
  TBS_CMSG_CANNOT_READ = 20,      /* path, error text */
  TBS_CMSG_BUFFER_TOO_SMALL = 45, /* no arguments */
  TBS_CMSG_FAILED = 46,           /* operation, error text */
  TBS_CMSG_FAILED_FOR = 47,       /* operation, its subject, error text */
  TBS_CMSG_UNHANDLED_OPTION = 100 /* no arguments */
} tbs_cmsg_t;

extern const imsg_table_t _tbs_cmsg_tbs_msg_table;

TBS_END_DECLS

#endif
