#include "lib/kesp/sched_xdr/records.h"

#include <rpc/rpc.h>

#include <algorithm>
#include <cstdlib>

#include "lib/kesp/wire.h"
#include "sched_xdr.h"
#include "tbs_acl.h"

using namespace dorvik;

namespace {

// A pointer to a small heap object, of which `code_object` codes the part that travels.
template <class Object, class CodeObject>
bool code_handle(XDR *xdrs, Object *&handle, CodeObject code_object) {
  if (xdrs->x_op == XDR_FREE) {
    std::free(handle);
    return true;
  }
  Object object = xdrs->x_op == XDR_ENCODE && handle != nullptr ? *handle : Object{};
  if (!code_object(object)) return false;
  if (xdrs->x_op == XDR_ENCODE) return true;
  if (handle == nullptr) handle = static_cast<Object *>(std::malloc(sizeof(Object)));
  if (handle != nullptr) *handle = object;
  return handle != nullptr;
}

bool code_id_text(XDR *xdrs, char (&text)[SCHED_ID_STR_SIZE]) {
  return std::ranges::all_of(text, [xdrs](char &c) { return xdr_char(xdrs, &c) != FALSE; });
}

template <class Job>
bool code_rw_fields(XDR *xdrs, Job *job) {
  return code_fields(xdrs, job->name, job->description, job->schedule, job->task_id, job->argc,
                     ez_array(job->argv, job->argc), job->run_cntl, job->delete_when_completed, job->notify_count,
                     ez_array(job->notify, job->notify_count));
}

template <class Job>
bool code_ro_fields(XDR *xdrs, Job *job) {
  return code_fields(xdrs, job->predefined, job->job_id, job->next_run_time, job->created, job->last_modified,
                     job->running_status, job->last_completion_info);
}

}  // namespace

bool_t xdr_sched_h_t(XDR *xdrs, sched_h_t **handle) {
  if (!code_handle(xdrs, *handle,
                   [xdrs](sched_h_t &object) { return code_fields(xdrs, object.reserved, object.auth); }))
    return FALSE;
  if (xdrs->x_op == XDR_DECODE) (*handle)->credential_client = {1, &(*handle)->auth};
  return TRUE;
}

bool_t xdr_scheduler_h_1(XDR *xdrs, scheduler_h_1 *day, sched_sched_monthly_day_spec_kind_t kind) {
  if (kind == SCHED_BY_DAY_NUMBER) return code_fields(xdrs, day->day_number);
  if (kind == SCHED_BY_ORDINAL_DAY) return code_fields(xdrs, day->ordinal_day);
  // An unknown kind must not keep the rest of a job from being released.
  return xdrs->x_op == XDR_FREE;
}

bool_t xdr_scheduler_h_2(XDR *xdrs, scheduler_h_2 *schedule, sched_schedule_kind_t kind) {
  switch (kind) {
    case SCHED_MONTHLY:
      return code_fields(xdrs, schedule->monthly);
    case SCHED_WEEKLY:
      return code_fields(xdrs, schedule->weekly);
    case SCHED_DAILY:
      return code_fields(xdrs, schedule->daily);
    case SCHED_SEQUENTIAL:
      return code_fields(xdrs, schedule->sequential);
    default:
      return xdrs->x_op == XDR_FREE;
  }
}

bool_t xdr_sched_job_id_t(XDR *xdrs, sched_job_id_t *id) { return code_fields(xdrs, *id); }

bool_t xdr_sched_task_id_t(XDR *xdrs, sched_task_id_t *id) { return code_fields(xdrs, *id); }

bool_t xdr_sched_validate_job_rw_properties_err_mask_t(XDR *xdrs, sched_validate_job_rw_properties_err_mask_t *mask) {
  return code_fields(xdrs, *mask);
}

bool_t xdr_sched_schedule_kind_t(XDR *xdrs, sched_schedule_kind_t *kind) { return code_fields(xdrs, *kind); }

bool_t xdr_sched_sched_mds_ordinal_t(XDR *xdrs, sched_sched_mds_ordinal_t *ordinal) {
  return code_fields(xdrs, *ordinal);
}

bool_t xdr_sched_sched_mds_kind_t(XDR *xdrs, sched_sched_mds_kind_t *kind) { return code_fields(xdrs, *kind); }

bool_t xdr_sched_sched_monthly_day_spec_kind_t(XDR *xdrs, sched_sched_monthly_day_spec_kind_t *kind) {
  return code_fields(xdrs, *kind);
}

bool_t xdr_sched_sched_dow_mask_t(XDR *xdrs, sched_sched_dow_mask_t *days) { return code_fields(xdrs, *days); }

bool_t xdr_sched_job_exit_status_t(XDR *xdrs, sched_job_exit_status_t *status) { return code_fields(xdrs, *status); }

bool_t xdr_sched_job_run_cntl_t(XDR *xdrs, sched_job_run_cntl_t *run_cntl) { return code_fields(xdrs, *run_cntl); }

bool_t xdr_sched_event_mask_t(XDR *xdrs, sched_event_mask_t *events) { return code_fields(xdrs, *events); }

bool_t xdr_sched_task_ui_info_t(XDR *xdrs, sched_task_ui_info_t *ui_info) { return code_fields(xdrs, *ui_info); }

bool_t xdr_sched_notify_delivery_mask_t(XDR *xdrs, sched_notify_delivery_mask_t *delivery) {
  return xdr_tbs_notify_delivery_mask_t(xdrs, delivery);
}

bool_t xdr_sched_job_id_str_t(XDR *xdrs, sched_job_id_str_t *text) { return code_id_text(xdrs, *text); }

bool_t xdr_sched_task_id_str_t(XDR *xdrs, sched_task_id_str_t *text) { return code_id_text(xdrs, *text); }

bool_t xdr_sched_job_h_t(XDR *xdrs, sched_job_h_t *job) {
  return code_handle(xdrs, *job, [xdrs](sched_job_t &object) { return code_fields(xdrs, object.job_id); });
}

bool_t xdr_sched_running_job_h_t(XDR *xdrs, sched_running_job_h_t *rjob) {
  return code_handle(xdrs, *rjob,
                     [xdrs](sched_running_job_t &object) { return code_fields(xdrs, object.job_id, object.started); });
}

bool_t xdr_sched_sched_lifetime_t(XDR *xdrs, sched_sched_lifetime_t *lifetime) {
  return code_fields(xdrs, lifetime->start_date, lifetime->last_date);
}

bool_t xdr_sched_sched_start_times_t(XDR *xdrs, sched_sched_start_times_t *times) {
  return code_fields(xdrs, times->first_start_time, times->last_start_time, times->restart_frequency);
}

bool_t xdr_sched_common_sched_t(XDR *xdrs, sched_common_sched_t *common) {
  return code_fields(xdrs, common->lifetime, common->start_times);
}

bool_t xdr_sched_sched_monthly_day_kind_t(XDR *xdrs, sched_sched_monthly_day_kind_t *day) {
  return code_fields(xdrs, day->ordinal, day->day_kind);
}

bool_t xdr_sched_monthly_sched_t(XDR *xdrs, sched_monthly_sched_t *monthly) {
  return code_fields(xdrs, monthly->common, monthly->frequency, monthly->day_spec_kind) &&
         xdr_scheduler_h_1(xdrs, &monthly->day_spec, monthly->day_spec_kind);
}

bool_t xdr_sched_weekly_sched_t(XDR *xdrs, sched_weekly_sched_t *weekly) {
  return code_fields(xdrs, weekly->common, weekly->frequency, weekly->days);
}

bool_t xdr_sched_daily_sched_t(XDR *xdrs, sched_daily_sched_t *daily) {
  return code_fields(xdrs, daily->common, daily->frequency);
}

bool_t xdr_sched_sequential_sched_t(XDR *xdrs, sched_sequential_sched_t *sequential) {
  return code_fields(xdrs, sequential->follows_job);
}

bool_t xdr_sched_schedule_t(XDR *xdrs, sched_schedule_t *schedule) {
  return code_fields(xdrs, schedule->kind) && xdr_scheduler_h_2(xdrs, &schedule->u, schedule->kind);
}

bool_t xdr_sched_running_job_status_t(XDR *xdrs, sched_running_job_status_t *status) {
  return code_fields(xdrs, status->process_id, status->started);
}

bool_t xdr_sched_job_completion_info_t(XDR *xdrs, sched_job_completion_info_t *info) {
  return code_fields(xdrs, info->process_id, info->started, info->ended, info->exit_status, info->messages);
}

bool_t xdr_sched_www_info_t(XDR *xdrs, sched_www_info_t *www) {
  return code_fields(xdrs, www->user, www->second_name, www->host, www->when);
}

bool_t xdr_sched_notify_info_t(XDR *xdrs, sched_notify_info_t *notify) {
  return code_fields(xdrs, notify->events) && xdr_sched_notify_delivery_mask_t(xdrs, &notify->delivery) &&
         code_fields(xdrs, notify->recipient_count, ez_array(notify->recipients, notify->recipient_count));
}

bool_t xdr_sched_job_utc_lifetime_t(XDR *xdrs, sched_job_utc_lifetime_t *lifetime) {
  return code_fields(xdrs, lifetime->utc_time, lifetime->utc_value, lifetime->utc_word);
}

bool_t xdr_sched_job_rw_properties_t(XDR *xdrs, sched_job_rw_properties_t *job) { return code_rw_fields(xdrs, job); }

bool_t xdr_sched_job_ro_properties_t(XDR *xdrs, sched_job_ro_properties_t *job) { return code_ro_fields(xdrs, job); }

bool_t xdr_sched_job_properties_t(XDR *xdrs, sched_job_properties_t *job) {
  return code_rw_fields(xdrs, job) && code_ro_fields(xdrs, job);
}

bool_t xdr_sched_job_utc_rw_props_t(XDR *xdrs, sched_job_utc_rw_props_t *job) {
  return code_fields(xdrs, job->utc_lifetime) && code_rw_fields(xdrs, job);
}

bool_t xdr_sched_job_utc_props_t(XDR *xdrs, sched_job_utc_props_t *job) {
  return code_fields(xdrs, job->utc_lifetime) && code_rw_fields(xdrs, job) && code_ro_fields(xdrs, job);
}

bool_t xdr_sched_task_properties_t(XDR *xdrs, sched_task_properties_t *task) {
  return code_fields(xdrs, task->task_id, task->name, task->ui_info, task->pathname, task->run_as);
}

void sched_xdr_makeprocs() {}

void sched_xdr_freeprocs() {}
