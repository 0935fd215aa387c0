/*
 * The client of the job scheduler that every host's broker carries.
 *
 * Each remote operation returns the scheduler's status, and delivers the results that the reply carries whatever that
 * status is. A null place declines a result; an array is delivered only together with its count. A call that fails is
 * reported, gives TBS_ST_RPC_FAILED and writes nothing. Once the scheduler has gone, so do all later calls through the
 * handle: get a new one. A null handle gives TBS_ST_INVALID, with nothing printed or sent. A null name or property
 * record travels as absent, and a null job or run handle as id 0, for the scheduler to judge.
 */
#ifndef DORVIK_SCHED_C_CLNT_H
#define DORVIK_SCHED_C_CLNT_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include "kesp_base.h"
#include "sched_clnt.h"       /* IWYU pragma: export */
#include "sched_procedures.h" /* IWYU pragma: export */
#include "sched_xdr.h"
#include "strutl_flags.h"
#include "tbs_acl.h"
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* --- Handles --- */

#define SCHED_CONTACT_VERSION 1U

/*
 * Connects to the scheduler of a host, null or "" for this one, with the caller's credentials. Gives the status of
 * kesp_get_handle or of the contact, or TBS_ST_MISMATCH for another version; *handle is then untouched. TBS_ST_INVALID
 * for a null `handle`.
 */
kesp_status_t sched_get_handle(const char *host, sched_h_t **handle);

/* Releases a handle, if there is one, and clears the pointer. A null pointer is ignored. */
void sched_free_handle(sched_h_t **handle);

/* Both stay the handle's; both are null for a null handle. */
const char *sched_get_hostname(const sched_h_t *handle);
CLIENT *sched_get_rpc_clnt(const sched_h_t *handle);

/* --- The scheduler as a whole --- */

kesp_status_t sched_contact(sched_h_t *handle, uint32_t version, uint32_t *scheduler_version, uint32_t *contact_word);
kesp_status_t sched_get_time(sched_h_t *handle, time_t *time);
kesp_status_t sched_has_info_changed(sched_h_t *handle, int32_t *changed);

/* Release the arrays with sched_free_jobs, sched_free_tasks and sched_free_app_perms. */
kesp_status_t sched_get_jobs(sched_h_t *handle, uint32_t *count, sched_job_properties_t **jobs);
kesp_status_t sched_get_tasks(sched_h_t *handle, uint32_t *count, sched_task_properties_t **tasks);
kesp_status_t sched_get_app_perms(sched_h_t *handle, strutl_flag_item_t **perms, uint32_t *count,
                                  tbs_acl_generic_map_t *map);

/* Release the list that is fetched with xdr_free and xdr_tbs_acl_h_t. */
kesp_status_t sched_get_acl(sched_h_t *handle, tbs_acl_h_t *acl);
kesp_status_t sched_set_acl(sched_h_t *handle, tbs_acl_h_t acl);

/* TBS_ST_OK when the caller has these permissions. */
kesp_status_t sched_check_acc(sched_h_t *handle, tbs_acl_permission_set_t perms);

/* --- Jobs. Release a job handle with sched_job_free_handle. --- */

kesp_status_t sched_job_create(sched_h_t *handle, const sched_job_rw_properties_t *props, sched_job_h_t *job,
                               sched_validate_job_rw_properties_err_mask_t *err_mask);
kesp_status_t sched_job_create_utc(sched_h_t *handle, const sched_job_utc_rw_props_t *props, sched_job_h_t *job,
                                   sched_validate_job_rw_properties_err_mask_t *err_mask);
kesp_status_t sched_job_lookup_by_id(sched_h_t *handle, sched_job_id_t id, sched_job_h_t *job);
kesp_status_t sched_job_lookup_by_name(sched_h_t *handle, const char *name, sched_job_h_t *job);

/* A job handle in the reply replaces *job, and the earlier one is released. Either way *job is still to be released. */
kesp_status_t sched_job_delete(sched_h_t *handle, sched_job_h_t *job, int32_t flag);

/* Release what the record holds with sched_free_job_properties; in the UTC form, with xdr_free. */
kesp_status_t sched_job_get_properties(sched_h_t *handle, sched_job_h_t job, sched_job_properties_t *props);
kesp_status_t sched_job_get_properties_utc(sched_h_t *handle, sched_job_h_t job, sched_job_utc_props_t *props);

kesp_status_t sched_job_set_properties(sched_h_t *handle, sched_job_h_t job, const sched_job_rw_properties_t *props,
                                       sched_validate_job_rw_properties_err_mask_t *err_mask);
kesp_status_t sched_job_set_properties_utc(sched_h_t *handle, sched_job_h_t job, const sched_job_utc_rw_props_t *props,
                                           sched_validate_job_rw_properties_err_mask_t *err_mask);
kesp_status_t sched_job_has_info_changed(sched_h_t *handle, sched_job_h_t job, int32_t *changed);

/* --- Runs of a job. Release their handles with sched_rjob_free_handle. --- */

kesp_status_t sched_rjob_run_job(sched_h_t *handle, sched_job_h_t job, sched_running_job_h_t *rjob);
kesp_status_t sched_rjob_get_handle(sched_h_t *handle, sched_job_h_t job, sched_running_job_h_t *rjob);
kesp_status_t sched_rjob_terminate(sched_h_t *handle, sched_running_job_h_t rjob);

/* Release what the record holds with sched_free_job_completion_info. */
kesp_status_t sched_rjob_get_completion_info(sched_h_t *handle, sched_running_job_h_t rjob,
                                             sched_job_completion_info_t *info);

/* --- Tasks --- */

kesp_status_t sched_task_exists(sched_h_t *handle, sched_task_id_t id, int32_t *exists);
kesp_status_t sched_task_name_to_id(sched_h_t *handle, const char *name, sched_task_id_t *id);

/* A name that does not fit is cut. */
kesp_status_t sched_task_id_to_name(sched_h_t *handle, sched_task_id_t id, size_t size, char *name);

/*
 * --- Releasing results. Each clears what it has released, and ignores a null array, job handle or place. With a null
 * scheduler handle each releases all the same. ---
 */

void sched_free_jobs(sched_h_t *handle, uint32_t count, sched_job_properties_t **jobs);
void sched_free_tasks(sched_h_t *handle, uint32_t count, sched_task_properties_t **tasks);
void sched_free_app_perms(sched_h_t *handle, strutl_flag_item_t **perms, uint32_t count, tbs_acl_generic_map_t *map);
void sched_job_free_handle(sched_h_t *handle, sched_job_h_t *job);
void sched_rjob_free_handle(sched_h_t *handle, sched_running_job_h_t *rjob);
void sched_free_job_properties(sched_h_t *handle, sched_job_properties_t *props);
void sched_free_job_completion_info(sched_h_t *handle, sched_job_completion_info_t *info);

/* --- Ids. These make no call and do not use the handle. --- */

/* TBS_ST_INVALID for a null job handle or id. */
kesp_status_t sched_job_get_id(sched_h_t *handle, sched_job_h_t job, sched_job_id_t *id);

/* Both return the buffer, and write nothing to a null one. A task id is written as a signed number. */
char *sched_job_id_to_str(sched_h_t *handle, sched_job_id_t id, sched_job_id_str_t text);
char *sched_task_id_to_str(sched_h_t *handle, sched_task_id_t id, sched_task_id_str_t text);

/*
 * A text is an id when it begins with a number that fits 32 bits. Reading any other is reported: TBS_ST_FAILED. A null
 * text is no id; reading one, or into a null id, gives TBS_ST_INVALID unreported.
 */
int sched_job_is_id_str(sched_h_t *handle, const char *text);
int sched_task_is_id_str(sched_h_t *handle, const char *text);
kesp_status_t sched_job_id_from_str(sched_h_t *handle, const char *text, sched_job_id_t *id);
kesp_status_t sched_task_id_from_str(sched_h_t *handle, const char *text, sched_task_id_t *id);

/* --- The hooks around every call. None looks at its pointers, which may be null. --- */

#define SCHED_HOOK_GIVE_UP (-1)

/* The first takes kesp_call_lock and the second releases it. Both return 0; any other value ends the operation. */
int sched_c_clnt_exit_before(uint32_t procedure, void *request, void *reply, kesp_status_t *result);
int sched_c_clnt_exit_after(uint32_t procedure, void *request, void *reply, kesp_status_t *result);

/* Releases the lock after a failed call and returns SCHED_HOOK_GIVE_UP; any other value repeats the call. */
int sched_c_clnt_exit_error(CLIENT *client, uint32_t procedure, enum clnt_stat failure, kesp_status_t *result,
                            size_t result_size);

TBS_END_DECLS

#endif
