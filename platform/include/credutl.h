/* Who the calling process is. Pointers must not be null unless a function says otherwise. */
#ifndef DORVIK_CREDUTL_H
#define DORVIK_CREDUTL_H

#include <stddef.h>
#include <stdint.h>

#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/* A user or a group. On this platform it is the system's numeric id. */
typedef uint32_t credutl_sid_t;

typedef struct credutl_sid_credentials_t {
  credutl_sid_t user;
  credutl_sid_t group; /* the primary group */
} credutl_sid_credentials_t;

#define CREDUTL_NAME_SIZE 256

typedef struct credutl_string_credentials_t {
  char user[CREDUTL_NAME_SIZE];
  char group[CREDUTL_NAME_SIZE];
} credutl_string_credentials_t;

/* The effective ids of the process. */
void credutl_get_sid_credentials(credutl_sid_credentials_t *credentials);

/* Their names. An id that has none is written as its number. */
tbs_status_t credutl_sid_credentials_to_string_credentials(const credutl_sid_credentials_t *credentials,
                                                           credutl_string_credentials_t *names);

/* The domain of a name that has none. */
#define CREDUTL_UNKNOWN_DOMAIN "<unknown>"

/* Splits "domain\name". TBS_ST_TOO_LONG when a part does not fit. */
tbs_status_t credutl_crack_fq_name(const char *full_name, char *domain, size_t domain_size, char *name,
                                   size_t name_size);

/* Nonzero when the process may administer servers: its effective user is root. */
int credutl_is_privileged(void);

/* Nonzero in the web interface's server, which runs with NORVANE_WEB_GUI set. */
int ks_web_gui(void);

TBS_END_DECLS

#endif
