/* The record that describes this host, and client lists as text files. */
#ifndef DORVIK_CLNT_LIST_H
#define DORVIK_CLNT_LIST_H

#include <stdint.h>
#include <stdio.h>

#include "kesp_base.h"
#include "tbs_decls.h"
#include "xdr_kesp.h"

TBS_BEGIN_DECLS

/* The option word of a client-only installation. */
#define CLNT_LIST_NO_SERVERS "-no_servers"

/*
 * Describes this host; TBS_ST_FAILED when the platform cannot, TBS_ST_INVALID for a null `info`. The caller frees
 * `registry_host` with stg_free, and nothing else. `region` is valid until the thread's next rgy_get_default_region.
 * Both are null when not configured.
 */
kesp_status_t clnt_list_get_local_hostinfo(clnt_hostinfo_t *info);

/*
 * Sets *hetero to 1 when exactly one of this host and `host` (null or "" for this host) is of the "Windows" family,
 * else to 0. A failure is reported and leaves it untouched. A null `hetero` gives TBS_ST_INVALID, and nothing is asked.
 */
kesp_status_t kesp_is_hetero_server(const char *host, int32_t *hetero);

/* Writes the version line and returns the result of fprintf; -1 for a null stream. */
int clnt_list_write_header(FILE *stream);

/*
 * Writes one client as a line of "key=value;" fields, followed by its option words. The values come from other hosts:
 * a line break in any of them, and a ";" that would end a field, is written as "_". A null field is left out; a null
 * stream or entry writes nothing.
 */
void clnt_list_write_entry(FILE *stream, const clnt_entry_t *entry);

/*
 * Writes a whole list, in place, and forces it to disk. TBS_ST_INVALID, with no file touched, for an empty list or a
 * null argument; else the status of the system error, after which the file may be incomplete.
 */
kesp_status_t clnt_list_write_file(const char *path, uint32_t count, const clnt_entry_t *entries);

TBS_END_DECLS

#endif
