#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "kesp_base.h"
#include "lib/kesp/client/sched_c_clnt/call.h"
#include "lib/kesp/wire.h"
#include "platform/common/text.h"
#include "sched_c_clnt.h"
#include "sched_procedures.h"
#include "sched_xdr.h"
#include "strutl_flags.h"
#include "tbs_acl.h"

using namespace dorvik;

kesp_status_t sched_contact(sched_h_t *handle, uint32_t version, uint32_t *scheduler_version, uint32_t *contact_word) {
  return SchedulerCall(handle, sched_contact_V2_over{.version = version})
      .take(&sched_contact_V2_back::version, scheduler_version)
      .take(&sched_contact_V2_back::contact_word, contact_word)
      .status();
}

kesp_status_t sched_get_time(sched_h_t *handle, time_t *time) {
  return SchedulerCall(handle, sched_get_time_V2_over{}).take(&sched_get_time_V2_back::time, time).status();
}

kesp_status_t sched_has_info_changed(sched_h_t *handle, int32_t *changed) {
  return SchedulerCall(handle, sched_has_info_changed_V2_over{})
      .take(&sched_has_info_changed_V2_back::changed, changed)
      .status();
}

kesp_status_t sched_get_jobs(sched_h_t *handle, uint32_t *count, sched_job_properties_t **jobs) {
  return SchedulerCall(handle, sched_get_jobs_V2_over{}).take_list(&sched_get_jobs_V2_back::jobs, count, jobs).status();
}

kesp_status_t sched_get_tasks(sched_h_t *handle, uint32_t *count, sched_task_properties_t **tasks) {
  return SchedulerCall(handle, sched_get_tasks_V2_over{})
      .take_list(&sched_get_tasks_V2_back::tasks, count, tasks)
      .status();
}

kesp_status_t sched_get_app_perms(sched_h_t *handle, strutl_flag_item_t **perms, uint32_t *count,
                                  tbs_acl_generic_map_t *map) {
  return SchedulerCall(handle, sched_get_app_perms_V2_over{})
      .take_list(&sched_get_app_perms_V2_back::perms, count, perms)
      .take(&sched_get_app_perms_V2_back::acl_map, map)
      .status();
}

kesp_status_t sched_get_acl(sched_h_t *handle, tbs_acl_h_t *acl) {
  return SchedulerCall(handle, sched_get_acl_V2_over{}).take(&sched_get_acl_V2_back::acl, acl).status();
}

kesp_status_t sched_set_acl(sched_h_t *handle, tbs_acl_h_t acl) {
  return SchedulerCall(handle, sched_set_acl_V2_over{.acl = acl}).status();
}

kesp_status_t sched_check_acc(sched_h_t *handle, tbs_acl_permission_set_t perms) {
  return SchedulerCall(handle, sched_check_acc_V2_over{.perms = perms}).status();
}

kesp_status_t sched_job_create(sched_h_t *handle, const sched_job_rw_properties_t *props, sched_job_h_t *job,
                               sched_validate_job_rw_properties_err_mask_t *err_mask) {
  return SchedulerCall(handle, sched_job_create_V2_over{.props = for_encoding(props)})
      .take(&sched_job_create_V2_back::job, job)
      .take(&sched_job_create_V2_back::err_mask, err_mask)
      .status();
}

kesp_status_t sched_job_create_utc(sched_h_t *handle, const sched_job_utc_rw_props_t *props, sched_job_h_t *job,
                                   sched_validate_job_rw_properties_err_mask_t *err_mask) {
  return SchedulerCall(handle, sched_job_create_utc_V2_over{.props = for_encoding(props)})
      .take(&sched_job_create_utc_V2_back::job, job)
      .take(&sched_job_create_utc_V2_back::err_mask, err_mask)
      .status();
}

kesp_status_t sched_job_lookup_by_id(sched_h_t *handle, sched_job_id_t id, sched_job_h_t *job) {
  return SchedulerCall(handle, sched_job_lookup_by_id_V2_over{.job_id = id})
      .take(&sched_job_lookup_by_id_V2_back::job, job)
      .status();
}

kesp_status_t sched_job_lookup_by_name(sched_h_t *handle, const char *name, sched_job_h_t *job) {
  return SchedulerCall(handle, sched_job_lookup_by_name_V2_over{.name = for_encoding(name)})
      .take(&sched_job_lookup_by_name_V2_back::job, job)
      .status();
}

kesp_status_t sched_job_delete(sched_h_t *handle, sched_job_h_t *job, int32_t flag) {
  sched_job_h_t replacement = nullptr;
  SchedulerCall call(handle, sched_job_delete_V2_over{.job = job, .flag = flag});
  if (job != nullptr) call.take(&sched_job_delete_V2_back::job, &replacement);
  if (replacement != nullptr) {
    sched_job_free_handle(handle, job);
    *job = replacement;
  }
  return call.status();
}

kesp_status_t sched_job_get_properties(sched_h_t *handle, sched_job_h_t job, sched_job_properties_t *props) {
  return SchedulerCall(handle, sched_job_get_properties_V2_over{.job = job})
      .take(&sched_job_get_properties_V2_back::props, props)
      .status();
}

kesp_status_t sched_job_get_properties_utc(sched_h_t *handle, sched_job_h_t job, sched_job_utc_props_t *props) {
  return SchedulerCall(handle, sched_job_get_properties_utc_V2_over{.job = job})
      .take(&sched_job_get_properties_utc_V2_back::props, props)
      .status();
}

kesp_status_t sched_job_set_properties(sched_h_t *handle, sched_job_h_t job, const sched_job_rw_properties_t *props,
                                       sched_validate_job_rw_properties_err_mask_t *err_mask) {
  return SchedulerCall(handle, sched_job_set_properties_V2_over{.job = job, .props = for_encoding(props)})
      .take(&sched_job_set_properties_V2_back::err_mask, err_mask)
      .status();
}

kesp_status_t sched_job_set_properties_utc(sched_h_t *handle, sched_job_h_t job, const sched_job_utc_rw_props_t *props,
                                           sched_validate_job_rw_properties_err_mask_t *err_mask) {
  return SchedulerCall(handle, sched_job_set_properties_utc_V2_over{.job = job, .props = for_encoding(props)})
      .take(&sched_job_set_properties_utc_V2_back::err_mask, err_mask)
      .status();
}

kesp_status_t sched_job_has_info_changed(sched_h_t *handle, sched_job_h_t job, int32_t *changed) {
  return SchedulerCall(handle, sched_job_has_info_changed_V2_over{.job = job})
      .take(&sched_job_has_info_changed_V2_back::changed, changed)
      .status();
}

kesp_status_t sched_rjob_run_job(sched_h_t *handle, sched_job_h_t job, sched_running_job_h_t *rjob) {
  return SchedulerCall(handle, sched_rjob_run_job_V2_over{.job = job})
      .take(&sched_rjob_run_job_V2_back::rjob, rjob)
      .status();
}

kesp_status_t sched_rjob_get_handle(sched_h_t *handle, sched_job_h_t job, sched_running_job_h_t *rjob) {
  return SchedulerCall(handle, sched_rjob_get_handle_V2_over{.job = job})
      .take(&sched_rjob_get_handle_V2_back::rjob, rjob)
      .status();
}

kesp_status_t sched_rjob_terminate(sched_h_t *handle, sched_running_job_h_t rjob) {
  return SchedulerCall(handle, sched_rjob_terminate_V2_over{.rjob = rjob}).status();
}

kesp_status_t sched_rjob_get_completion_info(sched_h_t *handle, sched_running_job_h_t rjob,
                                             sched_job_completion_info_t *info) {
  return SchedulerCall(handle, sched_rjob_get_completion_info_V2_over{.rjob = rjob})
      .take(&sched_rjob_get_completion_info_V2_back::info, info)
      .status();
}

kesp_status_t sched_task_exists(sched_h_t *handle, sched_task_id_t id, int32_t *exists) {
  return SchedulerCall(handle, sched_task_exists_V2_over{.task_id = id})
      .take(&sched_task_exists_V2_back::exists, exists)
      .status();
}

kesp_status_t sched_task_name_to_id(sched_h_t *handle, const char *name, sched_task_id_t *id) {
  return SchedulerCall(handle, sched_task_name_to_id_V2_over{.name = for_encoding(name)})
      .take(&sched_task_name_to_id_V2_back::task_id, id)
      .status();
}

kesp_status_t sched_task_id_to_name(sched_h_t *handle, sched_task_id_t id, size_t size, char *name) {
  const auto wire_size = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
  const SchedulerCall call(handle, sched_task_id_to_name_V2_over{.task_id = id, .size = wire_size});
  if (name != nullptr && call.reply().name != nullptr) copy_text(name, size, call.reply().name);
  return call.status();
}
