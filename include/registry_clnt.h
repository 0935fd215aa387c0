/*
 * The registry's procedures, one operation for each, through a handle to the broker of the registry host. They know
 * nothing of bindings, caches or entries: most programs want registry.h.
 *
 * `word` is RGY_WORD, and a null region is every region. Each returns the server's status, TBS_ST_RPC_FAILED after a
 * reported failure of the call, or TBS_ST_INVALID for a missing argument (the handle among them), which prints nothing,
 * sends nothing, uses up no sequence number and does not wait for kesp_call_lock. Results are written only with status
 * 0.
 */
#ifndef DORVIK_REGISTRY_CLNT_H
#define DORVIK_REGISTRY_CLNT_H

#include <stdint.h>

#include "kesp_base.h"
#include "kesp_clnt.h"
#include "registry_xdr.h"
#include "tbs_decls.h"
#include "tbs_uuid.h"

TBS_BEGIN_DECLS

/*
 * Each fetches the next batch of a walk from the position in *id and *cursor, and moves that position. The texts put
 * into the first *count of the `max` records of `elist` are the caller's, to be released with stg_free. A reply with
 * more than `max` entries is a failed call. With TBS_ST_NO_STORAGE the texts copied so far stay in `elist`. A negative
 * `max` is a missing argument.
 */
kesp_status_t kesp_rgy_get_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region, rgy_id_t *id,
                                 rgy_svr_cursor_h_t *cursor, int32_t max, rgy_svr_entry_t *elist, int32_t *count);
kesp_status_t kesp_rgy_findbystring_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region,
                                          const char *item, const char *value, rgy_id_t *id, rgy_svr_cursor_h_t *cursor,
                                          int32_t max, rgy_svr_entry_t *elist, int32_t *count);
kesp_status_t kesp_rgy_findbyuuid_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region,
                                        const char *item, const tbs_uuid_t *uuid, rgy_id_t *id,
                                        rgy_svr_cursor_h_t *cursor, int32_t max, rgy_svr_entry_t *elist,
                                        int32_t *count);
kesp_status_t kesp_rgy_findbyattr_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region,
                                        const char *item, const char *value, const char *value2, rgy_id_t *id,
                                        rgy_svr_cursor_h_t *cursor, int32_t max, rgy_svr_entry_t *elist,
                                        int32_t *count);

/*
 * TBS_ST_MISMATCH, without a message, when the broker lacks the procedure. `patterns` may be null for no pattern. A
 * negative `npatterns`, or a null text among the patterns, is a missing argument.
 */
kesp_status_t kesp_rgy_get_pattern_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const char *region,
                                         rgy_id_t *id, rgy_svr_cursor_h_t *cursor, const char *const *patterns,
                                         int32_t npatterns, int32_t max, rgy_svr_entry_t *elist, int32_t *count);

/* Asks for the identifier of a new entry. */
kesp_status_t kesp_rgy_get_id(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, rgy_id_t *id);

kesp_status_t kesp_rgy_add_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const rgy_id_t *id,
                                 const char *text);
kesp_status_t kesp_rgy_remove_entry(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, const rgy_id_t *id,
                                    const uint32_t *svr_handle);

/* The password travels in the clear. No copy of it stays in the RPC client. */
kesp_status_t kesp_rgy_chk_access(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, int32_t euid,
                                  const char *password);

kesp_status_t kesp_rgy_get_dtm(kesp_handle_t *handle, rgy_db_num_t db, int32_t word, rgy_id_t *id, tbs_uuid_t *third,
                               tbs_uuid_t *fourth);

#define RGY_MAX_DB_INFOS 64

/*
 * Lists the databases; a longer list is a failed call. Each `name` is the caller's, to be released with stg_free, and
 * is null when there was no storage for it.
 */
kesp_status_t kesp_rgy_get_db_list(kesp_handle_t *handle, int32_t word, int32_t number,
                                   rgy_db_info_t dbs[RGY_MAX_DB_INFOS], int32_t *count);

kesp_status_t kesp_rgy_clnt_conf_change(kesp_handle_t *handle, int32_t word1, int32_t word2, const char *text);
kesp_status_t kesp_rgy_svr_conf_change(kesp_handle_t *handle, int32_t word, int32_t op, const char *type_name);

#define RGY_BACKUP_SIZE (RGY_MAX_HOST_LIST + 1)

/* *backup is a buffer of RGY_BACKUP_SIZE bytes; or it is null and receives one, to be released with stg_free. */
kesp_status_t kesp_rgy_get_backup(kesp_handle_t *handle, int32_t word, char **backup);
kesp_status_t kesp_rgy_set_backup(kesp_handle_t *handle, int32_t word, const char *backup);

TBS_END_DECLS

#endif
