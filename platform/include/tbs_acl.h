/*
 * Access lists and the other records that services pass between a server and its administrators. Pointers must not be
 * null unless a function says otherwise.
 */
#ifndef DORVIK_TBS_ACL_H
#define DORVIK_TBS_ACL_H

#include <rpc/rpc.h>
#include <stdint.h>

#include "credutl.h"
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* One unsigned word. Each service names its own bits. */
typedef uint32_t tbs_acl_permission_set_t;

enum { TBS_ACL_EVERYONE = 0, TBS_ACL_USER = 1, TBS_ACL_GROUP = 2 };

/* Three words. */
typedef struct tbs_acl_entry_t {
  uint32_t kind;
  credutl_sid_t sid;
  tbs_acl_permission_set_t permissions;
} tbs_acl_entry_t;

typedef struct tbs_acl_t {
  uint32_t count;
  tbs_acl_entry_t *entries;
} tbs_acl_t;

/* A boolean, then the count and the entries when it is not null. Release a decoded one with xdr_free. */
typedef tbs_acl_t *tbs_acl_h_t;

/* What the generic rights mean to one service. Four words. */
typedef struct tbs_acl_generic_map_t {
  tbs_acl_permission_set_t read;
  tbs_acl_permission_set_t write;
  tbs_acl_permission_set_t execute;
  tbs_acl_permission_set_t all;
} tbs_acl_generic_map_t;

/* How a notification is delivered. One unsigned word. */
typedef uint32_t tbs_notify_delivery_mask_t;
#define TBS_NOTIFY_EMAIL 1U

/* The credentials under which something runs: the kind as a signed word, then variable-length opaque data. */
typedef struct credutl_credentials_t {
  int32_t kind;
  uint32_t length;
  char *bytes;
} credutl_credentials_t;

#define CREDUTL_NO_CREDENTIALS (-2)
#define CREDUTL_CREDENTIALS_STR_SIZE 1024

/* Makes credentials of a kind that needs no data. */
void credutl_init_credentials(int32_t kind, credutl_credentials_t *credentials);

/* Writes the kind, ":" and the data in hexadecimal as far as it fits, and returns the buffer. */
char *credutl_credentials_to_str(const credutl_credentials_t *credentials, char text[CREDUTL_CREDENTIALS_STR_SIZE]);

bool_t xdr_credutl_sid_t(XDR *xdrs, credutl_sid_t *sid);
bool_t xdr_credutl_credentials_t(XDR *xdrs, credutl_credentials_t *credentials);
bool_t xdr_tbs_acl_permission_set_t(XDR *xdrs, tbs_acl_permission_set_t *permissions);
bool_t xdr_tbs_acl_h_t(XDR *xdrs, tbs_acl_h_t *acl);
bool_t xdr_tbs_acl_generic_map_t(XDR *xdrs, tbs_acl_generic_map_t *map);
bool_t xdr_tbs_notify_delivery_mask_t(XDR *xdrs, tbs_notify_delivery_mask_t *mask);

TBS_END_DECLS

#endif
