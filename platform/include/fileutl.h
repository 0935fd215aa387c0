/* Files and path names. */
#ifndef DORVIK_FILEUTL_H
#define DORVIK_FILEUTL_H

#include "tbs_status.h"

TBS_BEGIN_DECLS

/*
 * Nonzero for null, "", "localhost", this host's own name, 127.0.0.1 and ::1. Other loopback addresses are other
 * hosts, so one machine can play several.
 */
int fileutl_is_localhost(const char *host);

int fileutl_exists(const char *path);

/* These leave errno as the failed system call set it. */
tbs_status_t fileutl_rm(const char *path);
tbs_status_t fileutl_rename(const char *from, const char *to);

/* Copies a file with its permissions. `to` must not exist, and does not after a failure. */
tbs_status_t fileutl_cp(const char *from, const char *to);

TBS_END_DECLS

#endif
