/*
 * The wire forms of the platform's own types. Each routine encodes, decodes or frees, as the stream says. A pointer
 * given to a routine must not be null unless the routine says otherwise.
 */
#ifndef DORVIK_XDR_BASE_H
#define DORVIK_XDR_BASE_H

#include <netinet/in.h>
#include <rpc/rpc.h>
#include <stdint.h>
#include <time.h>

#include "sysutl.h"
#include "tbs_decls.h"
#include "tbs_uuid.h"

TBS_BEGIN_DECLS

/* One signed word. A time that does not fit fails the encoding. */
bool_t xdr_time_t(XDR *xdrs, time_t *time);

/* One unsigned word. */
bool_t xdr_ks_uint32_t(XDR *xdrs, uint32_t *word);

/* 16 opaque bytes. */
bool_t xdr_tbs_uuid_t(XDR *xdrs, tbs_uuid_t *uuid);

/* A canonical path name. */
typedef char *ks_canon_pname_p_t;
#define KS_CANON_PNAME_SIZE 1024

/*
 * A string of at most 1023 characters; null is sent as the empty string. Decoding allocates the text, unless the
 * pointer already leads to KS_CANON_PNAME_SIZE bytes.
 */
bool_t xdr_ks_canon_pname_p_t(XDR *xdrs, ks_canon_pname_p_t *path);

/* A boolean, then a string of at most `max_length` characters when the pointer is not null. */
bool_t xdr_string_pointer(XDR *xdrs, char **text, u_int max_length);

/* A family word (1 IPv4, 0 none), a port word and 4 address bytes. */
bool_t xdr_sockaddr_in(XDR *xdrs, struct sockaddr_in *address);

/* A family word (1 IPv4, 2 IPv6, 0 none), a port word and 16 address bytes, IPv4 in the first 4. */
bool_t xdr_ks_sockaddr_storage_t(XDR *xdrs, ks_sockaddr_storage_t *address);

TBS_END_DECLS

#endif
