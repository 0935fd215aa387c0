/*
 * The records of the registry's procedures, which the broker of a registry host carries. The rules of xdr_kesp.h apply:
 * fields travel in their order, and the body of a reply only with status 0.
 *
 * A pointer given to a routine must not be null unless the routine says otherwise.
 */
#ifndef DORVIK_REGISTRY_XDR_H
#define DORVIK_REGISTRY_XDR_H

#include <stdint.h>

#include "tbs_decls.h"
#include "tbs_uuid.h"
#include "xdr_kesp.h"

TBS_BEGIN_DECLS

enum {
  KESP_PROC_RGY_GET_ID = 13,
  KESP_PROC_RGY_FINDBYSTRING = 14,
  KESP_PROC_RGY_FINDBYUUID = 15,
  KESP_PROC_RGY_GET = 16,
  KESP_PROC_RGY_ADD = 17,
  KESP_PROC_RGY_REMOVE = 18,
  KESP_PROC_RGY_CHK_ACCESS = 20,
  KESP_PROC_RGY_GET_DTM = 21,
  KESP_PROC_RGY_GET_DB_LIST = 29,
  KESP_PROC_RGY_CLNT_CONF = 30,
  KESP_PROC_RGY_SVR_CONF = 31,
  KESP_PROC_RGY_GET_BACKUP = 32,
  KESP_PROC_RGY_SET_BACKUP = 33,
  KESP_PROC_RGY_FINDBYATTR = 34,
  KESP_PROC_RGY_GET_PATTERN = 76
};

/* What a client sends as `rgy_word`. */
#define RGY_WORD 3

/* The longest strings, without their terminator. */
#define RGY_MAX_REGION 32
#define RGY_MAX_KEY 31
#define RGY_MAX_VALUE 1023
#define RGY_MAX_TEXT 4095
#define RGY_MAX_PASSWORD 4095
#define RGY_MAX_DB_NAME 1023
#define RGY_MAX_TYPE_NAME 31
#define RGY_MAX_HOST_LIST 512

typedef int32_t rgy_db_num_t;
enum {
  RGY_DB_VIEW_OBJECT = 0,
  RGY_DB_VIEW_TAG = 1,
  RGY_DB_KELB_OBJECT = 2,
  RGY_DB_KELB_TAG = 3,
  RGY_DB_REGIONS = 4,
  RGY_DB_BBASE_OBJECT = 5,
  RGY_DB_BBASE_TAG = 6,
  RGY_DB_SITE_CONFIG = 7,
  RGY_DB_STORAGE_PATH = 8,
  RGY_DB_PRV_DBS = 9,
  RGY_DB_PV_SERVERS = 10,
  RGY_DB_DOMAINS = 11,
  RGY_DB_ALL = 12 /* also the number of databases */
};

/* Identifies an entry, or the position that a query has reached. */
typedef struct rgy_id_t {
  tbs_uuid_t first;
  tbs_uuid_t second; /* when a server changes this in its replies, its earlier replies are stale */
} rgy_id_t;

/* The server's position in a walk: 0 before the first request and after the last reply. */
typedef uint32_t rgy_svr_cursor_h_t;

typedef struct rgy_svr_entry_t {
  uint32_t handle;
  char *text; /* "key=value;" for each item */
} rgy_svr_entry_t;

typedef struct rgy_db_info_t {
  int32_t first;
  char *name;
  tbs_uuid_t uuid1;
  tbs_uuid_t uuid2;
  int32_t last;
} rgy_db_info_t;

/* The stamp of a database. It differs after every change. */
typedef struct rgy_dtm_t {
  rgy_id_t id;
  tbs_uuid_t third;
  tbs_uuid_t fourth;
} rgy_dtm_t;

bool_t xdr_rgy_id_t(XDR *xdrs, rgy_id_t *id);
bool_t xdr_rgy_svr_cursor_h_t(XDR *xdrs, rgy_svr_cursor_h_t *cursor);
bool_t xdr_rgy_svr_entry_t(XDR *xdrs, rgy_svr_entry_t *entry);
bool_t xdr_rgy_db_info_t(XDR *xdrs, rgy_db_info_t *info);

/* --- Walks --- */

/* The fields with which a request about one database begins. */
#define RGY_DATABASE_PREFIX \
  kesp_hdr_req_t hdr;       \
  rgy_db_num_t db;          \
  int32_t rgy_word

/* Those of a walk: `id` and `cursor` are the previous reply's, or zero; the region "" stands for every region. */
#define RGY_WALK_PREFIX \
  RGY_DATABASE_PREFIX;  \
  rgy_id_t id;          \
  char *region;         \
  rgy_svr_cursor_h_t cursor

typedef struct kesp_registry_get_req_t {
  RGY_WALK_PREFIX;
  int32_t max; /* the most entries that the reply may carry */
} kesp_registry_get_req_t;

typedef struct kesp_registry_findbystring_req_t {
  RGY_WALK_PREFIX;
  int32_t max;
  char *item;
  char *value;
} kesp_registry_findbystring_req_t;

typedef struct kesp_registry_findbyuuid_req_t {
  RGY_WALK_PREFIX;
  int32_t max;
  char *item;
  tbs_uuid_t uuid;
} kesp_registry_findbyuuid_req_t;

typedef struct kesp_registry_findbyattr_req_t {
  RGY_WALK_PREFIX;
  int32_t max;
  char *item;
  char *value;
  char *value2;
} kesp_registry_findbyattr_req_t;

typedef struct kesp_registry_get_pattern_req_t {
  RGY_WALK_PREFIX;
  char **patterns;   /* a counted array */
  int32_t npatterns; /* travels once more; decoding fails when the two differ */
  int32_t max;
} kesp_registry_get_pattern_req_t;

/* In this form a reply carries one optional entry and then the count; in any other, a counted array. */
#define RGY_FORM_SINGLE 1

typedef struct kesp_registry_get_reply_t {
  kesp_hdr_reply_t hdr;
  int32_t form;
  rgy_id_t id;
  rgy_svr_cursor_h_t cursor;
  rgy_svr_entry_t *entries;
  int32_t count; /* coding fails when it claims more entries than travel */
} kesp_registry_get_reply_t;

bool_t xdr_kesp_registry_get_req_t(XDR *xdrs, kesp_registry_get_req_t *request);
bool_t xdr_kesp_registry_findbystring_req_t(XDR *xdrs, kesp_registry_findbystring_req_t *request);
bool_t xdr_kesp_registry_findbyuuid_req_t(XDR *xdrs, kesp_registry_findbyuuid_req_t *request);
bool_t xdr_kesp_registry_findbyattr_req_t(XDR *xdrs, kesp_registry_findbyattr_req_t *request);
bool_t xdr_kesp_registry_get_pattern_req_t(XDR *xdrs, kesp_registry_get_pattern_req_t *request);
bool_t xdr_kesp_registry_get_reply_t(XDR *xdrs, kesp_registry_get_reply_t *reply);

/* --- Changes, timestamps and access --- */

typedef struct kesp_registry_get_id_req_t {
  RGY_DATABASE_PREFIX;
} kesp_registry_get_id_req_t;

typedef struct kesp_registry_get_id_reply_t {
  kesp_hdr_reply_t hdr;
  int32_t word;
  rgy_id_t id;
} kesp_registry_get_id_reply_t;

typedef struct kesp_registry_add_req_t {
  RGY_DATABASE_PREFIX;
  rgy_id_t id;
  char *text;
} kesp_registry_add_req_t;

typedef struct kesp_registry_remove_req_t {
  RGY_DATABASE_PREFIX;
  rgy_id_t id;
  rgy_svr_cursor_h_t svr_handle;
} kesp_registry_remove_req_t;

typedef struct kesp_registry_chk_access_req_t {
  RGY_DATABASE_PREFIX;
  int32_t euid;
  char *password;
} kesp_registry_chk_access_req_t;

typedef kesp_registry_get_id_req_t kesp_registry_get_dtm_req_t;

typedef struct kesp_registry_get_dtm_reply_t {
  kesp_hdr_reply_t hdr;
  int32_t word;
  rgy_dtm_t dtm;
} kesp_registry_get_dtm_reply_t;

typedef kesp_null_reply_t kesp_registry_add_reply_t;
typedef kesp_null_reply_t kesp_registry_remove_reply_t;
typedef kesp_null_reply_t kesp_registry_chk_access_reply_t;

bool_t xdr_kesp_registry_get_id_req_t(XDR *xdrs, kesp_registry_get_id_req_t *request);
bool_t xdr_kesp_registry_get_id_reply_t(XDR *xdrs, kesp_registry_get_id_reply_t *reply);
bool_t xdr_kesp_registry_add_req_t(XDR *xdrs, kesp_registry_add_req_t *request);
bool_t xdr_kesp_registry_add_reply_t(XDR *xdrs, kesp_registry_add_reply_t *reply);
bool_t xdr_kesp_registry_remove_req_t(XDR *xdrs, kesp_registry_remove_req_t *request);
bool_t xdr_kesp_registry_remove_reply_t(XDR *xdrs, kesp_registry_remove_reply_t *reply);
bool_t xdr_kesp_registry_chk_access_req_t(XDR *xdrs, kesp_registry_chk_access_req_t *request);
bool_t xdr_kesp_registry_chk_access_reply_t(XDR *xdrs, kesp_registry_chk_access_reply_t *reply);
bool_t xdr_kesp_registry_get_dtm_req_t(XDR *xdrs, kesp_registry_get_dtm_req_t *request);
bool_t xdr_kesp_registry_get_dtm_reply_t(XDR *xdrs, kesp_registry_get_dtm_reply_t *reply);

/* --- Administration --- */

typedef struct kesp_registry_get_db_req_t {
  kesp_hdr_req_t hdr;
  int32_t rgy_word;
  int32_t word;
} kesp_registry_get_db_req_t;

typedef struct kesp_registry_get_db_reply_t {
  kesp_hdr_reply_t hdr;
  int32_t word;
  int32_t count;
  rgy_db_info_t *dbs;
} kesp_registry_get_db_reply_t;

typedef struct kesp_registry_clnt_conf_req_t {
  kesp_hdr_req_t hdr;
  int32_t word1;
  int32_t word2;
  char *text; /* at most RGY_MAX_HOST_LIST */
} kesp_registry_clnt_conf_req_t;

typedef struct kesp_registry_svr_conf_req_t {
  kesp_hdr_req_t hdr;
  int32_t rgy_word;
  int32_t op;
  char *type_name;
} kesp_registry_svr_conf_req_t;

typedef struct kesp_registry_get_backup_req_t {
  kesp_hdr_req_t hdr;
  int32_t rgy_word;
} kesp_registry_get_backup_req_t;

typedef struct kesp_registry_get_backup_reply_t {
  kesp_hdr_reply_t hdr;
  char *backup; /* at most RGY_MAX_HOST_LIST */
} kesp_registry_get_backup_reply_t;

typedef struct kesp_registry_set_backup_req_t {
  kesp_hdr_req_t hdr;
  int32_t rgy_word;
  char *backup; /* at most RGY_MAX_HOST_LIST */
} kesp_registry_set_backup_req_t;

typedef kesp_null_reply_t kesp_registry_clnt_conf_reply_t;
typedef kesp_null_reply_t kesp_registry_svr_conf_reply_t;
typedef kesp_null_reply_t kesp_registry_set_backup_reply_t;

bool_t xdr_kesp_registry_get_db_req_t(XDR *xdrs, kesp_registry_get_db_req_t *request);
bool_t xdr_kesp_registry_get_db_reply_t(XDR *xdrs, kesp_registry_get_db_reply_t *reply);
bool_t xdr_kesp_registry_clnt_conf_req_t(XDR *xdrs, kesp_registry_clnt_conf_req_t *request);
bool_t xdr_kesp_registry_clnt_conf_reply_t(XDR *xdrs, kesp_registry_clnt_conf_reply_t *reply);
bool_t xdr_kesp_registry_svr_conf_req_t(XDR *xdrs, kesp_registry_svr_conf_req_t *request);
bool_t xdr_kesp_registry_svr_conf_reply_t(XDR *xdrs, kesp_registry_svr_conf_reply_t *reply);
bool_t xdr_kesp_registry_get_backup_req_t(XDR *xdrs, kesp_registry_get_backup_req_t *request);
bool_t xdr_kesp_registry_get_backup_reply_t(XDR *xdrs, kesp_registry_get_backup_reply_t *reply);
bool_t xdr_kesp_registry_set_backup_req_t(XDR *xdrs, kesp_registry_set_backup_req_t *request);
bool_t xdr_kesp_registry_set_backup_reply_t(XDR *xdrs, kesp_registry_set_backup_reply_t *reply);

TBS_END_DECLS

#endif
