/*
 * AUTH_UNIX credentials for RPC clients. Each result is released with auth_destroy; null on failure. Pointers must not
 * be null unless a function says otherwise.
 */
#ifndef DORVIK_CREDMAP_H
#define DORVIK_CREDMAP_H

#include <rpc/rpc.h>

#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* The user and group id of the anonymous user. */
#define CREDMAP_NOBODY 65534U

AUTH *credmap_authunix_create_nobody(void);

/* The effective ids and the first 16 groups of the process. They are the same towards every host. */
AUTH *credmap_auth_create_default(const char *host);

TBS_END_DECLS

#endif
