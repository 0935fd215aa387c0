/*
 * The registry: the system-wide directory of tags, objects, regions, storage paths and site settings.
 *
 * A null `host` means the default registry host, and a null `region` every region. Operations marked "fails over" try
 * the backup hosts when the default host does not answer. Unless an operation says otherwise, a host that cannot be
 * bound gives the status of kesp_get_handle, a failed request is reported and gives TBS_ST_FAILED, a missing or invalid
 * argument gives TBS_ST_INVALID, and exhausted storage TBS_ST_NO_STORAGE. A missing argument prints nothing and sends
 * nothing.
 *
 * Any thread may call these operations. An entry or a cursor belongs to one thread at a time.
 */
#ifndef DORVIK_REGISTRY_H
#define DORVIK_REGISTRY_H

#include <stddef.h>
#include <stdint.h>

#include "kesp_base.h"
#include "registry_clnt.h"
#include "registry_prop_local.h" /* IWYU pragma: export */
#include "registry_xdr.h"
#include "tbs_decls.h"
#include "tbs_uuid.h"

TBS_BEGIN_DECLS

/* --- Items and their text form --- */

/* The key of an item is its name here in lower case, after a "-": RGY_ITEM_LOCAL_PATH is "-local_path". */
typedef int32_t rgy_item_num_t;
enum {
  RGY_ITEM_ACL = 0,
  RGY_ITEM_DTM = 1,
  RGY_ITEM_GLOBAL_PATH = 2,
  RGY_ITEM_HOSTNAME = 3,
  RGY_ITEM_ID = 4,
  RGY_ITEM_LOCAL_PATH = 5,
  RGY_ITEM_MOUNT_ACCESS = 6,
  RGY_ITEM_MOUNT_OPTIONS = 7,
  RGY_ITEM_NAME = 8,
  RGY_ITEM_REGION = 9,
  RGY_ITEM_TAG = 10,
  RGY_ITEM_TITLE = 11,
  RGY_ITEM_VALUE = 12,
  RGY_ITEM_VERSION = 13,
  RGY_ITEM_VIEW_UUID = 14,
  RGY_ITEM_KELB_FAMILY = 15,
  RGY_ITEM_KELB_REPLICA = 16,
  RGY_ITEM_KELB_SET = 17,
  RGY_ITEM_ATTRIBUTES = 18,
  RGY_ITEM_VIEW_EXID = 19,
  RGY_ITEM_DEFAULT_VIEWSIZE = 20,
  RGY_ITEM_TYPE = 21,
  RGY_ITEM_PROJECT = 22,
  RGY_ITEM_OWNER = 23,
  RGY_ITEM_CONNECT_INFO1 = 24,
  RGY_ITEM_CONNECT_INFO2 = 25,
  RGY_ITEM_CONNECT_OPTIONS = 26,
  RGY_ITEM_DATABASE = 27,
  RGY_ITEM_DBSET = 28,
  RGY_ITEM_DOMAIN = 29,
  RGY_ITEM_DOMAIN_TYPE = 30,
  RGY_ITEM_DOMAIN_UUID = 31,
  RGY_ITEM_FAMILY = 32,
  RGY_ITEM_NDCS_URL = 33,
  RGY_ITEM_OS = 34,
  RGY_ITEM_REPLICA = 35,
  RGY_ITEM_RNP_URL = 36,
  RGY_ITEM_SERVER_UNIX = 37,
  RGY_ITEM_SERVER_WIN = 38,
  RGY_ITEM_WEBDAV_URL = 39,
  RGY_ITEM_COUNT = 40,
  RGY_ITEM_NONE = 41
};

/* Both give "" for a number that has no name. */
const char *registry_db_name(rgy_db_num_t db);
const char *registry_item_name(rgy_item_num_t item);

typedef struct rgy_item_t {
  char *key;
  char *value;
} rgy_item_t;

/* An ordered list of items. It owns the array and the strings; only the library can make or grow the array. */
typedef struct rgy_flex_entry_t {
  int32_t count;
  rgy_item_t *items;
} rgy_flex_entry_t;

/* The last item with this key, or null; also for a null list or key. */
rgy_item_t *rgy_find_item(const rgy_flex_entry_t *list, const char *key);

/* TBS_ST_INVALID for a value that holds ";" or a newline. A null value is valid. */
kesp_status_t rgy_validate_string(const char *value);

/*
 * Reads "key=value;" items into a list, to be released with rgy_destroy_flex_entry. TBS_ST_INVALID for a malformed text
 * or a key or value that cannot be copied. After a failure the list is empty and holds nothing.
 */
kesp_status_t rgy_expand_flex_entry(const char *text, rgy_flex_entry_t *list);

/*
 * Writes a list as text, to be released with stg_free. TBS_ST_FAILED for a value that is not valid, for more than
 * RGY_MAX_TEXT characters, and when there is no storage.
 */
kesp_status_t rgy_gather_flex_entry(const rgy_flex_entry_t *list, char **text);
void rgy_destroy_flex_entry(rgy_flex_entry_t *list); /* null is ignored */

/*
 * An array of zeroed server records, or null; and its release, with the texts of its first `count` records, which
 * ignores null. A null text is passed over, and a negative count releases the array alone.
 */
rgy_svr_entry_t *rgy_elist_alloc(int32_t count);
void rgy_elist_free(rgy_svr_entry_t *elist, int32_t count);

/* --- Entries --- */

#define RGY_ENTRY_CHECK 0xdeadbeefU

typedef struct rgy_entry_t {
  uint32_t check; /* RGY_ENTRY_CHECK; an entry with any other word is refused */
  char *host;     /* where it was created or fetched */
  rgy_id_t id;
  uint32_t svr_handle; /* 0 in a new entry */
  rgy_flex_entry_t items;
} rgy_entry_t;

/* A new, empty entry with an identifier from the server. Fails over. */
kesp_status_t rgy_create_entry(rgy_db_num_t db, const char *host, rgy_entry_t **entry);

/* Releases an entry, here and not in the registry, and clears the pointer. */
kesp_status_t rgy_delete_entry(rgy_entry_t **entry);

/* Stores an entry. TBS_ST_ID_TAKEN: create another and try again. TBS_ST_NO_ACCESS when the server refuses. Items that
 * rgy_gather_flex_entry cannot write give its TBS_ST_FAILED, without a message. */
kesp_status_t rgy_add_entry(rgy_db_num_t db, const rgy_entry_t *entry);

/* Removes a fetched entry from the registry. The record stays the caller's. */
kesp_status_t rgy_remove_entry(rgy_db_num_t db, const rgy_entry_t *entry);

/* Copies the item at a position. TBS_ST_NOT_FOUND beyond the list; TBS_ST_INVALID when either text does not fit. */
kesp_status_t rgy_get_item_from_entry(const rgy_entry_t *entry, int32_t index, size_t key_size, char *key,
                                      size_t value_size, char *value);

/*
 * Each reads the last item of a kind; TBS_ST_NOT_FOUND when there is none. The constant text is valid until the item is
 * set or the entry deleted. A value that does not fit its buffer is cut, with TBS_ST_INVALID.
 */
kesp_status_t rgy_getstring_from_entry_const(const rgy_entry_t *entry, rgy_item_num_t item, const char **value);
kesp_status_t rgy_getstring_from_entry(const rgy_entry_t *entry, rgy_item_num_t item, size_t size, char *buffer);
kesp_status_t rgy_getuuid_from_entry(const rgy_entry_t *entry, rgy_item_num_t item, tbs_uuid_t *uuid);
kesp_status_t rgy_getuuid_from_entry_fast(const rgy_entry_t *entry, rgy_item_num_t item, tbs_uuid_t *uuid);

/*
 * Each replaces the last item of a kind, or appends one. TBS_ST_INVALID for an item without a key, and for a value that
 * is not valid or longer than RGY_MAX_VALUE. A failure leaves the entry as it was.
 */
kesp_status_t rgy_setstring_in_entry(rgy_entry_t *entry, rgy_item_num_t item, const char *value);
kesp_status_t rgy_setuuid_in_entry(rgy_entry_t *entry, rgy_item_num_t item, const tbs_uuid_t *uuid);

/* --- Walks --- */

#define RGY_CURSOR_CHECK 0xfeedfeedU

typedef struct rgy_cursor_t {
  rgy_svr_cursor_h_t svr_cursor;
  rgy_id_t id;
  uint32_t check;
  uint32_t done; /* the last entries have been delivered */
  char *host;    /* a walk stays with the host on which it began */
} rgy_cursor_t;

/*
 * Start with a null cursor and call until it is null again. A call that leaves it open delivers *count entries, at most
 * `max` and possibly none, each to be released with rgy_delete_entry. The call that ends the walk delivers none, and
 * need not write *count. A failure delivers none and leaves the cursor, where it was, with the caller. Exhausted
 * storage may also show as a failed request or, like an entry that is malformed, as TBS_ST_INVALID.
 *
 * Look-ups by string and by uuid that find at most one entry are answered from a cache for a few seconds. A null value
 * or value2 of rgy_findbyattr_entry matches as the empty text.
 */
kesp_status_t rgy_get_entry(rgy_db_num_t db, const char *host, const char *region, rgy_cursor_t **cursor, int32_t max,
                            rgy_entry_t **entries, int32_t *count);
kesp_status_t rgy_findbystring_entry(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                     const char *value, rgy_cursor_t **cursor, int32_t max, rgy_entry_t **entries,
                                     int32_t *count);
kesp_status_t rgy_findbyuuid_entry(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                   const tbs_uuid_t *uuid, rgy_cursor_t **cursor, int32_t max, rgy_entry_t **entries,
                                   int32_t *count);
kesp_status_t rgy_findbyattr_entry(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                   const char *value, const char *value2, rgy_cursor_t **cursor, int32_t max,
                                   rgy_entry_t **entries, int32_t *count);

/*
 * TBS_ST_MISMATCH, without a message, when the server cannot match patterns. `patterns` may be null for no pattern. A
 * negative `npatterns`, or a null text among the patterns, is a missing argument.
 */
kesp_status_t rgy_get_pattern_entry(rgy_db_num_t db, const char *host, const char *region, rgy_cursor_t **cursor,
                                    const char *const *patterns, int32_t npatterns, int32_t max, rgy_entry_t **entries,
                                    int32_t *count);

/* Delivers the server's records, whose texts are the caller's. A host that cannot be bound counts as a failed request.
 */
kesp_status_t rgy_get_entry_unexpanded(rgy_db_num_t db, const char *host, const char *region, rgy_cursor_t **cursor,
                                       int32_t max, rgy_svr_entry_t *elist, int32_t *count);

/* Ends a walk early and clears the pointer. */
kesp_status_t rgy_close_cursor(rgy_cursor_t **cursor);

/*
 * --- Registration, look-up and removal in one call. Each reports the step that failed. ---
 *
 * Their walks pass over an entry whose text is not in the text form, as over one that does not match: they neither
 * read nor remove it, nor take it for a registration. The text of an entry ends at its first NUL, if any.
 *
 * They go on past empty batches for as long as the server hands out positions that they have not been given before;
 * a batch that leads back to one of them, with entries or without, fails the walk with TBS_ST_FAILED (a removal stops
 * there, and what it removed before stays removed). A server that invents new positions without end therefore holds
 * the call until a request fails, and a registration holds the registry client's lock, and so every other registry
 * call of the process, for as long.
 */

/*
 * Each registers an object under its uuid, which is required, with an item for every other text or uuid that is not
 * null, and the `nattr` attributes, unless they are null, joined by ",". TBS_ST_EXISTS when the uuid is registered
 * already. TBS_ST_INVALID when a value cannot be stored. TBS_ST_ID_TAKEN after ten attempts. A negative `nattr`, or a
 * null text among the attributes, is a missing argument.
 */
kesp_status_t rgy_addinfo(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t key_item,
                          const tbs_uuid_t *key_uuid, const char *hostname, const char *local_path,
                          const char *global_path, const tbs_uuid_t *uuid2, rgy_item_num_t uuid2_item, int32_t nattr,
                          const char *const *attrs);
kesp_status_t rgy_add_view_object(const char *host, const char *owner, const tbs_uuid_t *view_uuid,
                                  const char *hostname, const char *local_path, int32_t nattr,
                                  const char *const *attrs);
kesp_status_t rgy_add_kelb_object(const char *host, const tbs_uuid_t *replica_uuid, const char *hostname,
                                  const char *local_path, const tbs_uuid_t *family_uuid, int32_t nattr,
                                  const char *const *attrs);

/*
 * Each reads items of the first entry whose `item` matches, as rgy_getstring_from_entry and rgy_getuuid_from_entry do.
 * TBS_ST_NOT_FOUND when no entry matches. TBS_ST_FAILED when the look-up fails, except that rgy_getinfo_by_uuid passes
 * its status up. A null buffer of the first two is not asked for. `multiple` may be null; else *multiple is always
 * written: 1 when a second entry matches, else 0.
 */
kesp_status_t rgy_getinfo_by_string(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                    const char *value, size_t hostname_size, char *hostname, size_t local_size,
                                    char *local_path, size_t global_size, char *global_path);
kesp_status_t rgy_getinfo_by_uuid(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                  const tbs_uuid_t *uuid, size_t hostname_size, char *hostname, size_t local_size,
                                  char *local_path, size_t global_size, char *global_path, size_t mount_size,
                                  char *mount_options);
kesp_status_t rgy_getstring_by_string(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                      const char *value, rgy_item_num_t want_item, size_t size, char *buffer,
                                      int *multiple);
kesp_status_t rgy_getstring_by_uuid(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                    const tbs_uuid_t *uuid, rgy_item_num_t want_item, size_t size, char *buffer,
                                    int *multiple);
kesp_status_t rgy_getuuid_by_string(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                    const char *value, rgy_item_num_t want_item, tbs_uuid_t *result, int *multiple);
kesp_status_t rgy_getuuid_by_uuid(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                  const tbs_uuid_t *uuid, rgy_item_num_t want_item, tbs_uuid_t *result, int *multiple);

/* Each removes every matching entry, and stops at the first failure. TBS_ST_NOT_FOUND when none matches. */
kesp_status_t rgy_remove_by_string(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                   const char *value);
kesp_status_t rgy_remove_by_uuid(rgy_db_num_t db, const char *host, const char *region, rgy_item_num_t item,
                                 const tbs_uuid_t *uuid);

/*
 * Finds "name" or "name=value" in a comma-separated list, which it changes. *value points into the list, and is null
 * for a bare name. TBS_ST_NOT_FOUND when the name is absent, also from a null list.
 */
kesp_status_t rgy_find_attrval(char *list, const char *name, char **value);

/* --- The lookup cache --- */

/* The seconds for which a reply stays fresh (5), and after which a cache without new replies is dropped (60). */
extern uint32_t rgy_cache_ent_lifetime;
extern uint32_t rgy_cache_idle_lifetime;

/* Switches caching on (nonzero) or off, and returns the previous setting. */
int rgy_cache_action(int on);

/* The position of a registry host in the process's table of bindings, and the value for none. */
typedef struct rgy_rpc_handle_t {
  int32_t index;
} rgy_rpc_handle_t;

extern const rgy_rpc_handle_t RGY_RPC_HANDLE_NULL;

/* --- Timestamps, access, databases and backups --- */

typedef struct rgy_timestamp_t {
  rgy_dtm_t dtm;
  char *host;
} rgy_timestamp_t;

/* Records the stamp of a database. Fails over; a host that cannot be bound counts as a failed request. */
kesp_status_t rgy_create_timestamp(rgy_db_num_t db, const char *host, rgy_timestamp_t **timestamp);
kesp_status_t rgy_destroy_timestamp(rgy_timestamp_t **timestamp);

/*
 * Tells whether the database has changed since the last check, and drops its cached replies if so. `host` is null or
 * that of the record. A host that cannot be bound counts as a failed request.
 */
kesp_status_t rgy_check_timestamp(rgy_db_num_t db, const char *host, rgy_timestamp_t *timestamp, int *changed);

/*
 * TBS_ST_OK when the caller may modify a database. TBS_ST_NO_ACCESS when not, and TBS_ST_NOT_FOUND when the registry
 * has no password; neither is reported. Fails over. The password travels in the clear.
 */
kesp_status_t rgy_chk_access(rgy_db_num_t db, const char *host, const char *password);

#define RGY_PASSWORD_SIZE (RGY_MAX_PASSWORD + 1)

/*
 * rgy_chk_access for the KELB tags, with every refusal reported. An empty buffer is filled from a prompt without echo,
 * and is the caller's to wipe. TBS_ST_FAILED when no password that fits could be read.
 */
kesp_status_t rgy_chk_tag_priv(const char *host, char password[RGY_PASSWORD_SIZE]);

/* kesp_rgy_get_db_list, with its status. Fails over; a host that cannot be bound counts as a failed request. */
kesp_status_t rgy_get_db_list(const char *host, int32_t number, rgy_db_info_t dbs[RGY_MAX_DB_INFOS], int32_t *count);

/* The backup of the default host's registry server; *backup is as for kesp_rgy_get_backup. Both fail over. */
kesp_status_t rgy_get_current_backup(char **backup);
kesp_status_t rgy_set_current_backup(const char *backup);

/* The second word of rgy_hosts.conf, to be released with stg_free. */
kesp_status_t rgy_get_cached_backup_list(char **list);

/* --- The type of this host's registry server, kept in rgy_svr.conf --- */

/* In this section a null host is this host; rgy_clnt_conf_change writes it as an empty name. */

enum {
  RGY_SVR_NONE = 0,
  RGY_SVR_MASTER = 1,
  RGY_SVR_SLAVE = 2,
  RGY_SVR_BACKUP = 3,
  RGY_SVR_STANDBY = 4,
  RGY_SVR_TYPE_COUNT = 5
};

typedef struct rgy_svrtype_t {
  const char *name;
  int32_t number;
} rgy_svrtype_t;

extern const rgy_svrtype_t rgy_svrtype_table[RGY_SVR_TYPE_COUNT];

/* The word in the file, "" when there is none, to be released with free. Null when there is no storage. */
char *rgy_get_svr_type_str(void);

/* RGY_SVR_NONE when the file names no type. */
int32_t rgy_get_svr_type(void);

/* Writes the file. TBS_ST_NOT_FOUND for an unknown type, or the status of the system error. */
kesp_status_t rgy_set_svr_type(int32_t type);

/*
 * Changes the type: a standby is promoted to master, a master that was promoted so is demoted and gets its earlier
 * rgy_hosts.conf back, and any other host becomes slave, backup or standby at once. TBS_ST_FAILED for any other change.
 */
kesp_status_t rgy_change_server_type(int32_t type);

/* Promotes the registry server of a host, and makes it the default registry host of this one. */
kesp_status_t rgy_promote_standby_svr(const char *host);

enum { RGY_CONF_SET_MASTER = 10, RGY_CONF_SET_BACKUPS = 11, RGY_CONF_PROMOTE = 12, RGY_CONF_DEMOTE = 13 };

/* Sends RGY_CONF_PROMOTE or RGY_CONF_DEMOTE and returns the server's status; TBS_ST_NOT_FOUND without a broker. */
kesp_status_t rgy_svr_conf_change(const char *host, int32_t operation);

/*
 * RGY_CONF_SET_MASTER or RGY_CONF_SET_BACKUPS: replaces that line of rgy_hosts.conf. Else TBS_ST_FAILED. A file that
 * registry_prop_set_hostnames_local refuses, such as backups without a registry host, is reported and left as it was.
 */
kesp_status_t rgy_clnt_conf_change(int32_t operation, const char *host);

TBS_END_DECLS

#endif
