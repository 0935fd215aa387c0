/*
 * Settings ("knobs"). A setting has a type, a default, and the scopes ("knoblets") at which it can have a value.
 *
 * Any thread may call these operations. Nothing is cached: every read goes to the store. `rgy_host` is the registry
 * host that keeps the site values, or null for the default one. A bad id, the wrong type, or a scope that the setting
 * lacks is reported and gives TBS_ST_FAILED; so does an unknown registry host. A value that is malformed, out of range,
 * or too long for its buffer or store gives TBS_ST_INVALID. Other statuses of the registry and of the system pass up.
 * Any other null pointer is a missing argument: it gives TBS_ST_INVALID before anything is printed, read or written.
 *
 * Site values are entries of the registry's site database, which other tools share. An entry there whose text is not
 * in the registry's text form is no setting's: reads and writes pass over it and never remove it.
 */
#ifndef DORVIK_KESP_KNOB_H
#define DORVIK_KESP_KNOB_H

#include <stddef.h>
#include <stdint.h>

#include "kesp_base.h"
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* The name of a setting is its name here in lower case. kesp_knob_description says what it does. */
typedef uint32_t kesp_knob_id_t;
enum {
  KESP_KNOB_NONE = 0,
  KESP_KNOB_VIEW_CACHE_SIZE = 1,
  KESP_KNOB_VIEW_SHAREABLE_DOS = 2,
  KESP_KNOB_CHECKOUT_RESERVE_POLICY = 3,
  KESP_KNOB_VIEW_INTEROP_TEXT_MODE = 4,
  KESP_KNOB_RFM_GUI_VISIBILITY = 5,
  KESP_KNOB_CHECKIN_PRESERVE_TIME = 6,
  KESP_KNOB_CHECKOUT_PRESERVE_TIME = 7,
  KESP_KNOB_DENY_REMOTE_PRIVILEGED_USERS = 8,
  KESP_KNOB_TV_KELB_MAX_PARALLEL_REPLICA_IMPORTS = 9,
  KESP_KNOB_TV_KELB_MAX_PARALLEL_HOST_IMPORTS = 10,
  KESP_KNOB_TV_KELB_MAX_IMPORT_ATTEMPTS = 11,
  KESP_KNOB_TV_KELB_IMPORT_RETRY_FREQUENCY = 12,
  KESP_KNOB_TV_SITE_NAME = 13,
  KESP_KNOB_TV_SYNC_STATUS_SUMMARY_HOST = 14,
  KESP_KNOB_TV_MAX_PARALLEL_HOST_EXPORTS_UNIX = 15,
  KESP_KNOB_TV_MAX_PARALLEL_HOST_EXPORTS_WIN = 16,
  KESP_KNOB_TV_KELB_BELIEVED_STATE_UPDATE_FREQ = 17,
  KESP_KNOB_TV_KELB_SYNC_STATUS_TIME_WINDOW = 18,
  KESP_KNOB_TV_KELB_PARTIAL_SYNC_JOB_SCRUBBING_PARAM = 19,
  KESP_KNOB_TV_KELB_COMPLETE_SYNC_JOB_SCRUBBING_PARAM = 20,
  KESP_KNOB_TV_KELB_NOTIFY_EMAIL = 21,
  KESP_KNOB_TV_PRV_MAX_PARALLEL_HOST_IMPORTS = 22,
  KESP_KNOB_TV_PRV_MAX_IMPORT_ATTEMPTS = 23,
  KESP_KNOB_TV_PRV_IMPORT_RETRY_FREQUENCY = 24,
  KESP_KNOB_TV_PRV_BELIEVED_STATE_UPDATE_FREQ = 25,
  KESP_KNOB_TV_PRV_SYNC_STATUS_TIME_WINDOW = 26,
  KESP_KNOB_TV_PRV_PARTIAL_SYNC_JOB_SCRUBBING_PARAM = 27,
  KESP_KNOB_TV_PRV_COMPLETE_SYNC_JOB_SCRUBBING_PARAM = 28,
  KESP_KNOB_TV_PRV_NOTIFY_EMAIL = 29,
  KESP_KNOB_ZUNO_LARGEINIT = 30,
  KESP_KNOB_ZUNO_MNMAX = 31,
  KESP_KNOB_ZUNO_DNCDIRMAX = 32,
  KESP_KNOB_ZUNO_DNCREGMAX = 33,
  KESP_KNOB_ZUNO_DNCNOENTMAX = 34,
  KESP_KNOB_ZUNO_KELBFREEMAX = 35,
  KESP_KNOB_ZUNO_CVPFREEMAX = 36,
  KESP_KNOB_ZUNO_CLIENT_CACHE_SIZE = 37,
  KESP_KNOB_ZUNO_RDDIR_BLOCKS = 38,
  KESP_KNOB_ZUNO_KELBFREEMIN = 39,
  KESP_KNOB_ZUNO_CVPFREEMIN = 40,
  KESP_KNOB_ZUNO_NT_AGE_CVP_TIME = 41,
  KESP_KNOB_ZUNO_KELBHASHSIZE = 42,
  KESP_KNOB_ZUNO_CVPHASHSIZE = 43,
  KESP_KNOB_ZUNO_DNCHASHSIZE = 44,
  KESP_KNOB_ZUNO_THREADHASH_SZ = 45,
  KESP_KNOB_ZUNO_PROCHASH_SZ = 46,
  KESP_KNOB_ZUNO_CTXT_ATIME_REFRESH = 47,
  KESP_KNOB_ZUNO_EXPECTED_ZONE_COUNT = 48,
  KESP_KNOB_ZUNO_ACENABLED = 49,
  KESP_KNOB_ZUNO_CTOENABLED = 50,
  KESP_KNOB_ZUNO_DNCENABLED = 51,
  KESP_KNOB_ZUNO_RLENABLED = 52,
  KESP_KNOB_ZUNO_RDCENABLED = 53,
  KESP_KNOB_ZUNO_RVCENABLED = 54,
  KESP_KNOB_CHECKOUT_NMASTER_POLICY = 55,
  KESP_KNOB_MKELEM_MASTER_POLICY = 56,
  KESP_KNOB_SERVER_GROUP_LIFETIME = 57,
  KESP_KNOB_COUNT = 57
};

typedef uint32_t kesp_knob_type_t;
enum { KESP_KNOB_BOOLEAN = 0, KESP_KNOB_INTEGER = 1, KESP_KNOB_STRING = 2 };

/* A higher scope wins over the lower ones. */
typedef uint32_t kesp_knoblet_kind_t;
enum {
  knoblet_default = 0,          /* built in; read-only */
  knoblet_site = 1,             /* in the registry */
  knoblet_site_replication = 2, /* likewise */
  knoblet_host = 3,             /* in a one-line file */
  knoblet_user = 4,             /* from the user's command profile; read-only */
  KESP_KNOBLET_COUNT = 5
};

/* Holds any value text with its terminator. */
#define KESP_KNOB_VALUE_SIZE 1024

/* --- The catalogue --- */

/* The texts last as long as the process. */
kesp_status_t kesp_knob_name(kesp_knob_id_t id, const char **name);
kesp_status_t kesp_knob_description(kesp_knob_id_t id, const char **description);
kesp_status_t kesp_knob_type(kesp_knob_id_t id, kesp_knob_type_t *type);

/* Names match regardless of case. With TBS_ST_NOT_FOUND the first clears *id and the second leaves it. */
kesp_status_t kesp_knob_id_by_name(const char *name, kesp_knob_id_t *id);
kesp_status_t kesp_knob_id_by_name_and_knoblet(const char *name, kesp_knoblet_kind_t kind, kesp_knob_id_t *id);

/* Start with cursor 0. Each call stores an id and returns the next cursor; at the end both are 0. A null id gives 0. */
uint32_t kesp_knob_next(uint32_t cursor, kesp_knob_id_t *id);
uint32_t kesp_knob_next_with_knoblet(kesp_knoblet_kind_t kind, uint32_t cursor, kesp_knob_id_t *id);

/* A setting without a range check passes each of them, whatever its type. */
kesp_status_t kesp_knob_range_check_boolean(kesp_knob_id_t id);
kesp_status_t kesp_knob_range_check_integer(kesp_knob_id_t id, int32_t value);
kesp_status_t kesp_knob_range_check_string(kesp_knob_id_t id, const char *value);

/* --- Effective values --- */

/*
 * Each gives the value of the highest scope that has one. A host file that cannot be opened is no value. A scope that
 * fails is not passed over: a read that reaches the site needs a registry host.
 */
kesp_status_t kesp_knob_get_boolean(kesp_knob_id_t id, const char *rgy_host, int *value);
kesp_status_t kesp_knob_get_integer(kesp_knob_id_t id, const char *rgy_host, int32_t *value);
kesp_status_t kesp_knob_get_string(kesp_knob_id_t id, const char *rgy_host, size_t size, char *buffer);

/* For string settings too; it empties the buffer first. */
kesp_status_t kesp_knob_get_value_spelling(kesp_knob_id_t id, const char *rgy_host, size_t size, char *buffer);

/* --- The value of one scope. *found is 1 when one was delivered; having none is no failure. --- */

kesp_status_t kesp_knoblet_get_boolean(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host, int *found,
                                       int *value);
kesp_status_t kesp_knoblet_get_integer(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host, int *found,
                                       int32_t *value);
kesp_status_t kesp_knoblet_get_string(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host, int *found,
                                      size_t size, char *buffer);

/* The stored text of a setting of any type. */
kesp_status_t kesp_knoblet_get_value_spelling(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host,
                                              int *found, size_t size, char *buffer);

/*
 * Each checks a value and stores it at host or site scope. No store holds a newline, nor the site ";". A refused value
 * changes nothing, nor does a failed host write.
 *
 * A site write finds all entries of the setting, adds the new ones (two for the view cache size: one in its older form
 * and one in the newer), and only then removes the old ones; other entries of the site database never stand in its
 * way. A site write that fails therefore never takes away a value: it leaves the old entries as they were, or old and
 * new entries side by side when a removal fails, when the second add of the view cache size fails, or when a reply is
 * lost. A read then takes the entry that the registry lists first, the old one where the registry adds at the end, and
 * warns of the duplicates; the next write or unset removes them all. A site entry of the setting whose value is
 * KESP_KNOB_VALUE_SIZE characters or longer reads as a malformed value, and a write replaces it.
 */
kesp_status_t kesp_knoblet_set_boolean(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host, int value);
kesp_status_t kesp_knoblet_set_integer(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host,
                                       int32_t value);
kesp_status_t kesp_knoblet_set_string(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host,
                                      const char *value);

/* For any type: "TRUE" or "FALSE" in any case, a decimal number that may end in K or M, or a string. Stored as it is.
 */
kesp_status_t kesp_knoblet_set_value_from_spelling(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host,
                                                   const char *text);

/*
 * Removes the value of a scope. TBS_ST_NO_FILE when the host has none. At site scope the setting's entries go one by
 * one, and a removal that fails leaves those after it.
 */
kesp_status_t kesp_knoblet_unset_value(kesp_knob_id_t id, kesp_knoblet_kind_t kind, const char *rgy_host);

/* Removes the host value. */
kesp_status_t adm_host_knoblet_set_install_default(kesp_knob_id_t id, const char *rgy_host);

/* An installation records no defaults of its own: both give TBS_ST_NOT_FOUND and never write: `value` may be null. */
kesp_status_t adm_host_knoblet_get_install_default_boolean(kesp_knob_id_t id, int *value);
kesp_status_t adm_host_knoblet_get_install_default_integer(kesp_knob_id_t id, int32_t *value);

TBS_END_DECLS

#endif
