#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>

#include "clp.h"
#include "date.h"
#include "imsg.h"
#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "lib/kesp/sched_utl/keys.h"
#include "lib/kesp/sched_utl/results.h"
#include "lib/kesp/sched_utl/values.h"
#include "platform/common/text.h"
#include "sched_c_clnt.h"
#include "sched_utl.h"
#include "sched_xdr.h"
#include "tbs_acl.h"
#include "tbs_cmsg.h"
#include "tbs_status.h"

using namespace dorvik;
using key::Joined;

namespace {

void print_frame(const char *name) { print(IMSG_INFO, "%s\n", name); }
void print_value(const char *name, const char *value) { print(IMSG_INFO, "    %s %s\n", name, value); }
void print_quoted(const char *name, const char *value) { print(IMSG_INFO, "    %s \"%s\"\n", name, value); }
void print_comment(const char *name, const char *value) { print(IMSG_INFO, "    # %s %s\n", name, value); }
void print_time(const char *name, time_t time) { print_value(name, date_fmt_token_date_time(time)); }

template <class Number>
void print_number(const char *name, Number number) {
  print(IMSG_INFO, "    %s %u\n", name, static_cast<uint32_t>(number));
}

void print_block(const char *begin, const char *text, const char *end) {
  if (*text == '\0') return;
  print(IMSG_INFO, "    %s\n", begin);
  report(IMSG_INFO, TBS_CMSG_TEXT, text);
  if (!std::string_view(text).ends_with('\n')) report(IMSG_INFO, TBS_CMSG_END_OF_LINE);
  print(IMSG_INFO, "    %s\n", end);
}

void sched_utl_print_common_sched(const char *prefix, const sched_common_sched_t &common) {
  const auto line = [prefix](const char *ending, const char *value) {
    print(IMSG_INFO, "    %s%s %s\n", prefix, ending, value);
  };
  line(key::kStartDate, schedule_date_to_str(common.lifetime.start_date));
  if (common.lifetime.last_date != SCHED_DATE_NONE)
    line(key::kLastDate, schedule_date_to_str(common.lifetime.last_date));
  line(key::kFirstStartTime, HmsText(common.start_times.first_start_time).text);
  if (common.start_times.restart_frequency == 0) return;
  line(key::kRestartFrequency, HmsText(common.start_times.restart_frequency).text);
  line(key::kLastStartTime, HmsText(common.start_times.last_start_time).text);
}

void print_monthly(const sched_monthly_sched_t &monthly) {
  print_number(key::kMonthlyFrequency, monthly.frequency);
  if (monthly.day_spec_kind == SCHED_BY_DAY_NUMBER) {
    print_number(key::kMonthlyDay, monthly.day_spec.day_number);
  } else if (monthly.day_spec_kind == SCHED_BY_ORDINAL_DAY) {
    const sched_sched_monthly_day_kind_t &day = monthly.day_spec.ordinal_day;
    print(IMSG_INFO, "    %s %s %s\n", key::kMonthlyDay, mds_ordinal_to_str(day.ordinal),
          mds_kind_to_str(day.day_kind));
  } else {
    print(IMSG_INFO, "Invalid day kind specification \"%d\".\n", monthly.day_spec_kind);
    return;
  }
  sched_utl_print_common_sched(key::kSchedule, monthly.common);
}

// Ids are comments: they mean nothing on the host on which the text is read again.
void print_followed_job(sched_h_t *handle, sched_job_id_t id) {
  sched_job_id_str_t id_text;
  print_comment(key::kFollowsJob, sched_job_id_to_str(handle, id, id_text));
  JobHandle job(handle);
  JobProperties followed(handle);
  if (sched_job_lookup_by_id(handle, id, &job.value) == TBS_ST_OK &&
      sched_job_get_properties(handle, job.value, &followed.value) == TBS_ST_OK) {
    print_quoted(key::kFollowsJob, followed.value.name);
  }
}

void print_schedule(sched_h_t *handle, const sched_schedule_t &schedule) {
  switch (schedule.kind) {
    case SCHED_MONTHLY:
      return print_monthly(schedule.u.monthly);
    case SCHED_WEEKLY:
      print_number(key::kWeeklyFrequency, schedule.u.weekly.frequency);
      print_value(key::kWeeklyDays, dow_mask_to_str(schedule.u.weekly.days));
      return sched_utl_print_common_sched(key::kSchedule, schedule.u.weekly.common);
    case SCHED_DAILY:
      print_number(key::kDailyFrequency, schedule.u.daily.frequency);
      return sched_utl_print_common_sched(key::kSchedule, schedule.u.daily.common);
    case SCHED_SEQUENTIAL:
      return print_followed_job(handle, schedule.u.sequential.follows_job);
    default:
      return print(IMSG_INFO, "Illegal schedule kind specification \"%d\".\n", schedule.kind);
  }
}

void print_task(sched_h_t *handle, sched_task_id_t id) {
  sched_task_id_str_t id_text;
  print_comment(key::kJobTask, sched_task_id_to_str(handle, id, id_text));
  char name[80] = "";
  if (sched_task_id_to_name(handle, id, sizeof name, name) == TBS_ST_OK) print_quoted(key::kJobTask, name);
}

kesp_status_t print_arguments(uint32_t argc, char *const *argv) {
  char *line = nullptr;
  if (clp_argv_to_string(argc, argv, &line) == TBS_ST_OK) {
    print_value(key::kArgs, Stored<char>(line).get());
    return TBS_ST_OK;
  }
  report_error(SchedMsg::kCannotGenerate, key::kArgs);
  report_error(SchedMsg::kProblemArgs);
  for (uint32_t i = 0; argv != nullptr && i < argc; ++i) report(IMSG_INFO, SchedMsg::kProblemArg, i, argv[i]);
  return TBS_ST_FAILED;
}

void print_notification(const sched_notify_info_t &notify) {
  print_value(key::kOnEvents, sched_utl_notify_event_mask_to_str(notify.events));
  print_value(key::kUsing, delivery_mask_to_str(notify.delivery));
  print(IMSG_INFO, "    %s ", key::kRecipients);
  if (notify.recipient_count > 0) report(IMSG_INFO, TBS_CMSG_TEXT, notify.recipients[0]);
  for (int32_t i = 1; i < notify.recipient_count; ++i) print(IMSG_INFO, ",%s", notify.recipients[i]);
  report(IMSG_INFO, TBS_CMSG_END_OF_LINE);
}

void print_start_of_run(const char *prefix, const char *process_id, time_t started) {
  if (started == 0) return;
  print_value(Joined(prefix, key::kProcessId), process_id);
  print_time(Joined(prefix, key::kStarted), started);
}

void print_history(sched_h_t *handle, const sched_job_properties_t &job) {
  print_value(key::kCreated, sched_utl_www_to_str(handle, &job.created));
  print_value(key::kLastModified, sched_utl_www_to_str(handle, &job.last_modified));
  if (job.predefined) print_value(key::kPredefined, boolean_word(true));
  print_start_of_run(key::kRunningStatus, job.running_status.process_id, job.running_status.started);
  if (job.schedule.kind != SCHED_SEQUENTIAL || job.next_run_time != SCHED_NEXT_RUN_UNKNOWN) {
    print_value(key::kNextRunTime, sched_utl_next_run_time_to_str(job.next_run_time));
  }
  sched_utl_print_completion_info(handle, 1, &job.last_completion_info);
}

}  // namespace

kesp_status_t sched_utl_print_completion_info(sched_h_t * /*handle*/, int of_job,
                                              const sched_job_completion_info_t *info) {
  if (info == nullptr) return TBS_ST_INVALID;
  const char *prefix = of_job ? key::kLastCompletion : key::kRunCompletion;
  print_start_of_run(prefix, info->process_id, info->started);
  if (info->started == 0 || info->ended == 0) return TBS_ST_OK;
  print_time(Joined(prefix, key::kEnded), info->ended);
  print(IMSG_INFO, "    %s 0x%x\n", static_cast<const char *>(Joined(prefix, key::kExitStatus)), info->exit_status);
  print_block(Joined(prefix, key::kMessagesBegin), or_empty(info->messages), Joined(prefix, key::kMessagesEnd));
  return TBS_ST_OK;
}

kesp_status_t sched_utl_print_job_props(sched_h_t *handle, const sched_job_properties_t *job) {
  if (job == nullptr) return TBS_ST_INVALID;
  print_frame(key::kJobBegin);
  sched_job_id_str_t id_text;
  print_comment(key::kJobId, sched_job_id_to_str(handle, job->job_id, id_text));
  const bool has_blank = std::string_view(or_empty(job->name)).find_first_of(" \t") != std::string_view::npos;
  (has_blank ? print_quoted : print_value)(key::kJobName, job->name);
  print_block(key::kDescriptionBegin, or_empty(job->description), key::kDescriptionEnd);
  print_schedule(handle, job->schedule);
  print_value(key::kDeleteWhenCompleted, boolean_word(job->delete_when_completed != 0));
  if (job->run_cntl != 0) print(IMSG_INFO, "%s %d sec\n", key::kMaxRunTime, job->run_cntl);
  print_task(handle, job->task_id);
  const kesp_status_t status = print_arguments(job->argc, job->argv);
  for (const sched_notify_info_t &notify : std::span(job->notify, job->notify_count)) print_notification(notify);
  print_history(handle, *job);
  print_frame(key::kJobEnd);
  return status;
}

kesp_status_t sched_utl_print_task_properties(const sched_task_properties_t *task) {
  if (task == nullptr) return TBS_ST_INVALID;
  print_frame(key::kTaskBegin);
  print_number(key::kTaskId, task->task_id);
  print_quoted(key::kTaskName, task->name);
  print_quoted(key::kPathname, task->pathname);
  if (!is_empty(task->ui_info)) print_quoted(key::kUiInfo, task->ui_info);
  if (task->run_as.kind != CREDUTL_NO_CREDENTIALS) {
    char text[CREDUTL_CREDENTIALS_STR_SIZE];
    print_value(key::kRunAs, credutl_credentials_to_str(&task->run_as, text));
  }
  print_frame(key::kTaskEnd);
  return TBS_ST_OK;
}
