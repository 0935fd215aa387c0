/*
 * Jobs and tasks as text, their validation and comparison, and running a task once.
 *
 * Where an operation returns a status, a missing argument gives TBS_ST_INVALID, with nothing printed or sent. A null
 * handle is missing only to a validation with `check_server`; a printer given none asks nothing.
 */
#ifndef DORVIK_SCHED_UTL_H
#define DORVIK_SCHED_UTL_H

#include <stdint.h>
#include <time.h>

#include "kesp_base.h"
#include "sched_c_clnt.h" /* IWYU pragma: export */
#include "sched_xdr.h"
#include "tbs_decls.h"

TBS_BEGIN_DECLS

/* --- Names --- */

/* Row i holds the value i. */
typedef struct sched_str_map_t {
  int32_t value;
  const char *name;
} sched_str_map_t;

extern const sched_str_map_t mds_ordinal_str_map[SCHED_ORDINAL_UNRECOGNIZED + 1];
extern const sched_str_map_t mds_kind_str_map[SCHED_DAY_UNRECOGNIZED + 1];

/* Names match regardless of case; any other text, and null, gives the _UNRECOGNIZED value. */
sched_sched_mds_ordinal_t sched_utl_mds_ordinal_from_str(const char *text);
sched_sched_mds_kind_t sched_utl_mds_kind_from_str(const char *text);

/* Masks are names joined by ",". A text that cannot be read, and null, gives 0. */
sched_event_mask_t sched_utl_notify_event_mask_from_str(const char *text);
sched_notify_delivery_mask_t sched_utl_notify_delivery_mask_from_str(const char *text);
sched_sched_dow_mask_t sched_utl_dow_mask_from_str(const char *text);

/* Each text is valid until the calling thread next formats a mask or a time. */
const char *sched_utl_notify_event_mask_to_str(sched_event_mask_t events);
const char *sched_utl_next_run_time_to_str(time_t next_run_time);

/* The part that monthly, weekly and daily schedules share; null for any other kind, and for a null schedule. */
sched_common_sched_t *sched_utl_get_common_sched(sched_schedule_t *schedule);

/* --- Printing, as informational messages. Callers in several threads take turns. --- */

/*
 * "when by user@host", cut to 511 characters, in a buffer that the next call or printed job overwrites. "" for a null
 * record.
 */
const char *sched_utl_www_to_str(sched_h_t *handle, const sched_www_info_t *www);

/*
 * Prints a job in the form that sched_utl_parse_job_properties reads. The names of its task and of a job that it
 * follows are asked of the scheduler, and left out when they cannot be had, as with a null handle. TBS_ST_FAILED when
 * the arguments cannot be written; the rest is printed all the same. The text has dates without their time of day, and
 * does not escape quotes or line breaks in names.
 */
kesp_status_t sched_utl_print_job_props(sched_h_t *handle, const sched_job_properties_t *job);
kesp_status_t sched_utl_print_task_properties(const sched_task_properties_t *task);

/* With `of_job` as a job's last completion, else as that of a run. */
kesp_status_t sched_utl_print_completion_info(sched_h_t *handle, int of_job, const sched_job_completion_info_t *info);

/* --- Validation --- */

/*
 * Validates the properties of the job `id`, 0 for a new one. The first problem gives TBS_ST_INVALID and its SCHED_ERR_
 * bit in *mask, and is reported unless `quiet`. With `check_server` the scheduler is asked about the name, the followed
 * job and the task; a failure to ask is always reported and gives its own status. Without, the handle is not used.
 * `mask`, which the validators clear first, may be null.
 */
kesp_status_t sched_utl_validate_job_rw_properties(sched_h_t *handle, sched_job_id_t id,
                                                   const sched_job_rw_properties_t *props, int check_server, int quiet,
                                                   sched_validate_job_rw_properties_err_mask_t *mask);

/* The further rule for a change to a predefined job: it keeps its name. */
kesp_status_t sched_utl_validate_predef_job_rw_properties(sched_h_t *handle, const sched_job_rw_properties_t *current,
                                                          const sched_job_rw_properties_t *changed, int quiet,
                                                          sched_validate_job_rw_properties_err_mask_t *mask);

/* A null string equals an empty one. A schedule of an unknown kind equals none. */
kesp_status_t sched_utl_equal_job_rw_properties(sched_h_t *handle, const sched_job_rw_properties_t *first,
                                                const sched_job_rw_properties_t *second, int *equal);

/* --- Running a task once --- */

/*
 * Runs a task on a host (null or "" for this one) through a temporary job, waits for its end, and reports progress and
 * outcome. Once the job has ended the result is TBS_ST_OK, EVEN WHEN THE JOB FAILED or could not be deleted. After
 * three failed polls in a row it gives up with their status and leaves the job on the scheduler. `argv` may be null
 * only when `argc` is 0, and a null among its `argc` texts is a missing argument.
 */
kesp_status_t sched_utl_run_job_now(const char *host, const char *task_name, const char *job_name, char *const *argv,
                                    uint32_t argc);

TBS_END_DECLS

#endif
