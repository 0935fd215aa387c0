#include <unistd.h>

#include <cstdint>
#include <utility>

#include "imsg.h"
#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "lib/kesp/sched_utl/results.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sched_c_clnt.h"
#include "sched_utl.h"
#include "sched_xdr.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

using enum SchedMsg;

constexpr int kMaxFailedPolls = 3;

// Starts now, and its last day is today.
constexpr sched_schedule_t kOnce{
    SCHED_DAILY,
    {.daily = {.common = {{SCHED_DATE_NOW, SCHED_DATE_NOW}, {.first_start_time = SCHED_START_TIME_UNSET}},
               .frequency = 1}}};

enum class Phase { kNotPolled, kWaiting, kRunning, kEnded };

kesp_status_t create_job(sched_h_t *handle, const char *host, const char *task_name, sched_job_rw_properties_t props,
                         JobHandle &job) {
  if (const kesp_status_t status = sched_task_name_to_id(handle, task_name, &props.task_id)) {
    const bool denied = status == TBS_ST_NO_ACCESS;
    report_error(denied ? kNoReadAccess : kNoTaskId, denied ? host : task_name);
    return status;
  }

  const kesp_status_t status = sched_job_create(handle, &props, &job.value, nullptr);
  if (status == TBS_ST_NO_ACCESS) {
    report_error(kNoCreateAccess, host);
  } else if (status == TBS_ST_INVALID) {
    report_error(kJobRefused, host);
    // For its message.
    sched_utl_validate_job_rw_properties(handle, 0, &props, 1, 0, nullptr);
  } else if (status != TBS_ST_OK) {
    report_error(kCannotRun, host, tbs_strerror(status));
  }
  return status;
}

Phase phase_of(const sched_job_properties_t &job) {
  if (job.last_completion_info.ended != 0) return Phase::kEnded;
  return job.running_status.started != 0 ? Phase::kRunning : Phase::kWaiting;
}

void report_progress(Phase before, Phase now, const char *host) {
  const bool first = before == Phase::kNotPolled;
  if (now == Phase::kWaiting && first) {
    report(IMSG_INFO, kWaitingForStart, host);
  } else if ((now != Phase::kWaiting && before == Phase::kWaiting) || (now == Phase::kRunning && first)) {
    report(IMSG_INFO, kWaitingForEnd, host);
  } else if (now != Phase::kEnded) {
    print(IMSG_PROGRESS, ".");
  }
}

// A job that has something to say has not simply succeeded.
void report_outcome(const sched_job_completion_info_t &completion, const char *host, const char *task_name) {
  if (completion.exit_status == 0 && is_empty(completion.messages)) {
    print(IMSG_INFO, ".\n");
    report(IMSG_INFO, kJobSucceeded, host);
    return;
  }
  report_error(kJobFailed, task_name, host, completion.exit_status);
  if (!is_empty(completion.messages)) report_error(kJobOutput, completion.messages);
}

kesp_status_t wait_for_end(sched_h_t *handle, sched_job_h_t job, const char *host, const char *task_name) {
  int failures = 0;
  for (Phase phase = Phase::kNotPolled; phase != Phase::kEnded;) {
    sleep(1);
    JobProperties polled(handle);
    const kesp_status_t status = sched_job_get_properties(handle, job, &polled.value);
    failures = status == TBS_ST_OK ? 0 : failures + 1;
    if (status != TBS_ST_OK) report_error(kNoProperties, host, tbs_strerror(status));
    if (failures == kMaxFailedPolls) {
      report_error(kTooManyFailures, host);
      return status;
    }

    const Phase before = std::exchange(phase, status == TBS_ST_OK ? phase_of(polled.value) : Phase::kWaiting);
    report_progress(before, phase, host);
    if (phase == Phase::kEnded) report_outcome(polled.value.last_completion_info, host, task_name);
  }
  return TBS_ST_OK;
}

}  // namespace

kesp_status_t sched_utl_run_job_now(const char *host, const char *task_name, const char *job_name, char *const *argv,
                                    uint32_t argc) {
  if (!all_given(task_name, job_name) || !is_text_list(argv, argc)) return TBS_ST_INVALID;
  sched_h_t *handle = nullptr;
  if (const kesp_status_t status = sched_get_handle(host, &handle)) {
    report_error(kCannotConnect, host);
    return status;
  }
  const ScopeExit release([&handle] { sched_free_handle(&handle); });

  const sched_job_rw_properties_t props{
      .name = const_cast<char *>(job_name), .schedule = kOnce, .argc = argc, .argv = const_cast<char **>(argv)};
  JobHandle job(handle);
  if (const kesp_status_t status = create_job(handle, host, task_name, props, job)) return status;
  if (const kesp_status_t status = wait_for_end(handle, job.value, host, task_name)) return status;
  if (const kesp_status_t status = sched_job_delete(handle, &job.value, 1))
    report_error(kCannotDelete, host, tbs_strerror(status));
  return TBS_ST_OK;
}
