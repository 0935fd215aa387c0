/* Files and path names. Pointers must not be null unless a function says otherwise. */
#ifndef DORVIK_FILEUTL_H
#define DORVIK_FILEUTL_H

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>

#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/*
 * Nonzero for null, "", "localhost", this host's own name, 127.0.0.1 and ::1. Other loopback addresses are other
 * hosts, so one machine can play several.
 */
int fileutl_is_localhost(const char *host);

/* Copies the host of "host:/path" or "/net/host/path". TBS_ST_NOT_FOUND for any other path, or TBS_ST_TOO_LONG. */
tbs_status_t fileutl_path_host(const char *path, char *host, size_t size);

/* Nonzero when two texts name the same path: here, when they are equal. */
int fileutl_pname_equal(const char *a, const char *b);

int fileutl_exists(const char *path);

/* Follows links. */
tbs_status_t fileutl_stat(const char *path, struct stat *status);

/*
 * Opens the file at `path` as fopen does with `mode`, "r" or "r+", following links, and only when it is a regular file:
 * what could keep the caller waiting, a FIFO or a device, is never waited on. Null otherwise, with errno EINVAL for a
 * file of another kind. The stream's descriptor is closed on exec.
 */
FILE *fileutl_fopen_regular(const char *path, const char *mode);

/* These leave errno as the failed system call set it. */
tbs_status_t fileutl_rm(const char *path);
tbs_status_t fileutl_rename(const char *from, const char *to);

TBS_END_DECLS

#endif
