/*
 * The credentials that a client puts into its requests, and what a server makes of them. They prove nothing. Pointers
 * must not be null unless a function says otherwise.
 */
#ifndef DORVIK_CREDUTL_CLIENT_H
#define DORVIK_CREDUTL_CLIENT_H

#include <rpc/rpc.h>
#include <stdint.h>

#include "credutl.h"
#include "tbs_decls.h"
#include "tbs_status.h"

TBS_BEGIN_DECLS

/* The encoded form of a credutl_identity_t. All zeros is no credentials. */
typedef struct credutl_auth_norvane_t {
  uint32_t length;
  char bytes[652];
} credutl_auth_norvane_t;

/* Variable-length opaque data. */
bool_t xdr_credutl_auth_norvane_t(XDR *xdrs, credutl_auth_norvane_t *auth);

typedef struct credutl_client_t {
  int32_t valid;
  credutl_auth_norvane_t *auth;
} credutl_client_t;

/* Fills `auth` from the calling process, and makes `client` refer to it. */
tbs_status_t credutl_mk_client_norvane(credutl_auth_norvane_t *auth, credutl_client_t *client);

/* Clears a client and its block. One that is all zeros is ignored. */
void credutl_free_client(credutl_client_t *client);

#define CREDUTL_MAX_GROUPS 128

typedef struct credutl_identity_t {
  credutl_sid_credentials_t ids;
  uint32_t group_count;
  credutl_sid_t groups[CREDUTL_MAX_GROUPS]; /* the first ones, when there are more */
} credutl_identity_t;

/* For servers: who a client says it is. TBS_ST_NO_ACCESS when it has no valid credentials. */
tbs_status_t credutl_client_identity(const credutl_client_t *client, credutl_identity_t *identity);

/*
 * From now on credutl_client_identity replaces a client's group list with the one that this host knows for the user,
 * and remembers each for so many seconds. TBS_ST_INVALID unless they are positive.
 */
tbs_status_t credutl_set_server_group_lifetime(int32_t seconds);

TBS_END_DECLS

#endif
