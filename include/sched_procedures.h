/*
 * The scheduler's 26 procedures. Their numbers, records, XDR routines and stubs all come from the one table below.
 * For the procedure sched_contact, say, there are:
 *
 *   SCHED_PROC_CONTACT         its number
 *   sched_contact_V2_over      the request: `header`, `handle` and the arguments; coded by xdr_sched_contact_V2_over
 *   sched_contact_V2_back      the reply: `status` and the results; coded by xdr_sched_contact_V2_back
 *   sched_contact_V2           the stub, which makes the call, reports a failure, and returns the RPC status
 *
 * `header` is 0, and decoding fails when any of its low 8 bits is set. Results travel whatever the status.
 *
 * A stub given a null client, request, reply or timeout makes no call and returns RPC_FAILED, after printing
 * "sched_contact:Client Handle=(nil)!" through sched_clnt_perror, or "sched_contact:Request=(nil)!" (Reply, Timeout)
 * as an error of its own.
 */
#ifndef DORVIK_SCHED_PROCEDURES_H
#define DORVIK_SCHED_PROCEDURES_H

#include <stdint.h>
#include <time.h>

#include "sched_xdr.h"
#include "strutl_flags.h"
#include "tbs_acl.h"
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/*
 * P(operation, constant, number, arguments, results), where each argument or result is F(form, type, name):
 *
 *   plain     the value itself
 *   optional  a pointer to the value, as xdr_ez_pointer codes it
 *   standard  the same as standard XDR optional data
 *   leading   the same as `optional`, but it travels before the status
 *   list      a pointer to a pointer to `*count` values, as xdr_ez_p2array codes it. Decoding fails when the list
 *             arrives without its count, or a count other than 0 without its list.
 */
/* clang-format off */
#define SCHED_PROCEDURES(P, F) \
  P(sched_get_jobs, SCHED_PROC_GET_JOBS, 36, , \
    F(optional, uint32_t *, count) F(list, sched_job_properties_t **, jobs)) \
  P(sched_has_info_changed, SCHED_PROC_HAS_INFO_CHANGED, 37, , \
    F(optional, int32_t *, changed)) \
  P(sched_get_tasks, SCHED_PROC_GET_TASKS, 38, , \
    F(optional, uint32_t *, count) F(list, sched_task_properties_t **, tasks)) \
  P(sched_get_acl, SCHED_PROC_GET_ACL, 39, , \
    F(optional, tbs_acl_h_t *, acl)) \
  P(sched_set_acl, SCHED_PROC_SET_ACL, 40, \
    F(plain, tbs_acl_h_t, acl), ) \
  P(sched_job_create, SCHED_PROC_JOB_CREATE, 41, \
    F(optional, sched_job_rw_properties_t *, props), \
    F(optional, sched_job_h_t *, job) F(optional, sched_validate_job_rw_properties_err_mask_t *, err_mask)) \
  P(sched_job_delete, SCHED_PROC_JOB_DELETE, 42, \
    F(optional, sched_job_h_t *, job) F(plain, int32_t, flag), \
    F(optional, sched_job_h_t *, job)) \
  P(sched_job_lookup_by_id, SCHED_PROC_JOB_LOOKUP_BY_ID, 43, \
    F(plain, sched_job_id_t, job_id), \
    F(optional, sched_job_h_t *, job)) \
  P(sched_job_get_properties, SCHED_PROC_JOB_GET_PROPERTIES, 44, \
    F(plain, sched_job_h_t, job), \
    F(optional, sched_job_properties_t *, props)) \
  P(sched_job_set_properties, SCHED_PROC_JOB_SET_PROPERTIES, 45, \
    F(plain, sched_job_h_t, job) F(optional, sched_job_rw_properties_t *, props), \
    F(optional, sched_validate_job_rw_properties_err_mask_t *, err_mask)) \
  P(sched_job_has_info_changed, SCHED_PROC_JOB_HAS_INFO_CHANGED, 46, \
    F(plain, sched_job_h_t, job), \
    F(optional, int32_t *, changed)) \
  P(sched_rjob_get_handle, SCHED_PROC_RJOB_GET_HANDLE, 47, \
    F(plain, sched_job_h_t, job), \
    F(optional, sched_running_job_h_t *, rjob)) \
  P(sched_rjob_get_completion_info, SCHED_PROC_RJOB_GET_COMPLETION_INFO, 48, \
    F(plain, sched_running_job_h_t, rjob), \
    F(optional, sched_job_completion_info_t *, info)) \
  P(sched_rjob_run_job, SCHED_PROC_RJOB_RUN_JOB, 49, \
    F(plain, sched_job_h_t, job), \
    F(optional, sched_running_job_h_t *, rjob)) \
  P(sched_rjob_terminate, SCHED_PROC_RJOB_TERMINATE, 50, \
    F(plain, sched_running_job_h_t, rjob), ) \
  P(sched_job_lookup_by_name, SCHED_PROC_JOB_LOOKUP_BY_NAME, 51, \
    F(plain, char *, name), \
    F(optional, sched_job_h_t *, job)) \
  P(sched_task_exists, SCHED_PROC_TASK_EXISTS, 52, \
    F(plain, sched_task_id_t, task_id), \
    F(optional, int32_t *, exists)) \
  P(sched_task_name_to_id, SCHED_PROC_TASK_NAME_TO_ID, 53, \
    F(plain, char *, name), \
    F(optional, sched_task_id_t *, task_id)) \
  P(sched_check_acc, SCHED_PROC_CHECK_ACC, 54, \
    F(plain, tbs_acl_permission_set_t, perms), ) \
  P(sched_task_id_to_name, SCHED_PROC_TASK_ID_TO_NAME, 55, \
    F(plain, sched_task_id_t, task_id) F(plain, uint32_t, size), \
    F(plain, uint32_t, word) F(plain, char *, name)) \
  P(sched_get_app_perms, SCHED_PROC_GET_APP_PERMS, 56, , \
    F(list, strutl_flag_item_t **, perms) F(leading, uint32_t *, count) F(optional, tbs_acl_generic_map_t *, acl_map)) \
  P(sched_get_time, SCHED_PROC_GET_TIME, 58, , \
    F(optional, time_t *, time)) \
  P(sched_contact, SCHED_PROC_CONTACT, 59, \
    F(plain, uint32_t, version), \
    F(standard, uint32_t *, version) F(standard, uint32_t *, contact_word)) \
  P(sched_job_create_utc, SCHED_PROC_JOB_CREATE_UTC, 68, \
    F(optional, sched_job_utc_rw_props_t *, props), \
    F(optional, sched_job_h_t *, job) F(optional, sched_validate_job_rw_properties_err_mask_t *, err_mask)) \
  P(sched_job_get_properties_utc, SCHED_PROC_JOB_GET_PROPERTIES_UTC, 69, \
    F(plain, sched_job_h_t, job), \
    F(optional, sched_job_utc_props_t *, props)) \
  P(sched_job_set_properties_utc, SCHED_PROC_JOB_SET_PROPERTIES_UTC, 70, \
    F(plain, sched_job_h_t, job) F(optional, sched_job_utc_rw_props_t *, props), \
    F(optional, sched_validate_job_rw_properties_err_mask_t *, err_mask))

/* The F for a use of the table that needs no fields. */
#define SCHED_IGNORE_FIELD(form, type, name)

#define SCHED_DECLARE_FIELD(form, type, name) type name;

#define SCHED_DECLARE_PROCEDURE(operation, constant, number, arguments, results) \
  enum { constant = (number) }; \
  typedef struct operation##_V2_over { int32_t header; sched_h_t *handle; arguments } operation##_V2_over; \
  typedef struct operation##_V2_back { int32_t status; results } operation##_V2_back; \
  bool_t xdr_##operation##_V2_over(XDR *xdrs, operation##_V2_over *request); \
  bool_t xdr_##operation##_V2_back(XDR *xdrs, operation##_V2_back *reply); \
  enum clnt_stat operation##_V2(operation##_V2_over *request, CLIENT *client, operation##_V2_back *reply, \
                                const struct timeval *timeout);

SCHED_PROCEDURES(SCHED_DECLARE_PROCEDURE, SCHED_DECLARE_FIELD)

#undef SCHED_DECLARE_FIELD
#undef SCHED_DECLARE_PROCEDURE
/* clang-format on */

TBS_END_DECLS

#endif
