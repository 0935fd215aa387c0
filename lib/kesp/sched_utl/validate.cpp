#include <cstdint>
#include <cstring>
#include <span>

#include "date.h"
#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/sched_utl/results.h"
#include "lib/kesp/sched_utl/values.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sched_c_clnt.h"
#include "sched_xdr.h"
#include "tbs_acl.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

using enum SchedMsg;
using ErrorMask = sched_validate_job_rw_properties_err_mask_t;

constexpr uint32_t kLastDayOfMonth = 31;

// One validation. Each check returns at the first problem.
class Validator {
 public:
  Validator(sched_h_t *handle, bool check_server, bool quiet, ErrorMask *mask)
      : handle_(handle), check_server_(check_server), quiet_(quiet), mask_(mask) {
    deliver(mask_, 0);
  }

  kesp_status_t check_job(sched_job_id_t id, const sched_job_rw_properties_t &job) const {
    if (const kesp_status_t status = check_name(id, job.name)) return status;
    if (const kesp_status_t status = sched_utl_validate_schedule(job.schedule)) return status;
    if (const kesp_status_t status = check_task(job.task_id)) return status;
    for (const sched_notify_info_t &notify : std::span(job.notify, job.notify_count)) {
      if (const kesp_status_t status = sched_utl_validate_notify_info(notify)) return status;
    }
    return TBS_ST_OK;
  }

  template <class... Arguments>
  kesp_status_t problem(ErrorMask bit, SchedMsg message, Arguments... arguments) const {
    deliver(mask_, bit);
    if (!quiet_) report_error(message, arguments...);
    return TBS_ST_INVALID;
  }

 private:
  // A scheduler that cannot be asked is no problem of the job's, and is never kept quiet.
  template <class Subject>
  static kesp_status_t cannot_ask(SchedMsg message, Subject subject, kesp_status_t status) {
    report_error(message, subject, tbs_strerror(status));
    return status;
  }

  kesp_status_t check_name(sched_job_id_t id, const char *name) const {
    if (is_empty(name)) return problem(SCHED_ERR_NIL_NAME, kNilName);
    if (!check_server_) return TBS_ST_OK;
    JobHandle bearer(handle_);
    sched_job_id_t bearer_id = 0;
    kesp_status_t status = sched_job_lookup_by_name(handle_, name, &bearer.value);
    if (status == TBS_ST_NOT_FOUND) return TBS_ST_OK;
    if (status == TBS_ST_OK && sched_job_get_id(handle_, bearer.value, &bearer_id) != TBS_ST_OK) status = TBS_ST_FAILED;
    if (status != TBS_ST_OK) return cannot_ask(kJobLookupFailed, name, status);
    sched_job_id_str_t id_text;
    return bearer_id == id
               ? TBS_ST_OK
               : problem(SCHED_ERR_NAME_TAKEN, kNameTaken, name, sched_job_id_to_str(handle_, bearer_id, id_text));
  }

  kesp_status_t check_task(sched_task_id_t id) const {
    if (id == 0) return problem(SCHED_ERR_TASK, kNilTask);
    if (!check_server_) return TBS_ST_OK;
    sched_task_id_str_t id_text;
    sched_task_id_to_str(handle_, id, id_text);
    int32_t exists = 0;
    if (const kesp_status_t status = sched_task_exists(handle_, id, &exists))
      return cannot_ask(kTaskLookupFailed, id_text, status);
    return exists ? TBS_ST_OK : problem(SCHED_ERR_TASK, kNoSuchTask, id_text, tbs_strerror(TBS_ST_INVALID));
  }

  kesp_status_t sched_utl_validate_schedule(const sched_schedule_t &schedule) const {
    switch (schedule.kind) {
      case SCHED_MONTHLY:
        if (const kesp_status_t status =
                check_period(schedule.u.monthly, SCHED_ERR_MONTHLY_FREQUENCY, kBadMonthlyFrequency))
          return status;
        return check_monthly_day(schedule.u.monthly);
      case SCHED_WEEKLY:
        if (const kesp_status_t status =
                check_period(schedule.u.weekly, SCHED_ERR_WEEKLY_FREQUENCY, kBadWeeklyFrequency))
          return status;
        return check_set(schedule.u.weekly.days, SCHED_DOW_ALL, SCHED_ERR_DAY_SET, kBadDaySet);
      case SCHED_DAILY:
        return check_period(schedule.u.daily, SCHED_ERR_DAILY_FREQUENCY, kBadDailyFrequency);
      case SCHED_SEQUENTIAL:
        return check_followed_job(schedule.u.sequential.follows_job);
      default:
        return problem(SCHED_ERR_SCHEDULE_KIND, kBadScheduleKind, schedule.kind);
    }
  }

  template <class Periodic>
  kesp_status_t check_period(const Periodic &schedule, ErrorMask bit, SchedMsg message) const {
    if (const kesp_status_t status = sched_utl_validate_common_sched(schedule.common)) return status;
    return schedule.frequency >= 1 ? TBS_ST_OK : problem(bit, message, schedule.frequency);
  }

  kesp_status_t sched_utl_validate_common_sched(const sched_common_sched_t &common) const {
    const auto &[start_date, last_date] = common.lifetime;
    const auto &[first, last, restart] = common.start_times;
    const bool first_is_set = first != SCHED_START_TIME_UNSET;
    if (last_date != SCHED_DATE_NONE && last_date < start_date)
      return problem(SCHED_ERR_LAST_DATE, kBadLastDate, date_fmt_token_date(last_date));
    if (first_is_set && first > SCHED_SECONDS_PER_DAY)
      return problem(SCHED_ERR_FIRST_START_TIME, kBadFirstStartTime, first);
    if (last > SCHED_SECONDS_PER_DAY) return problem(SCHED_ERR_LAST_START_TIME, kBadLastStartTime, last);
    if (restart > SCHED_SECONDS_PER_DAY) return problem(SCHED_ERR_RESTART_FREQUENCY, kBadRestartFrequency, restart);
    if (first_is_set && last < first)
      return problem(SCHED_ERR_START_TIME_ORDER, kStartTimesReversed, HmsText(first).text, HmsText(last).text);
    return TBS_ST_OK;
  }

  kesp_status_t check_monthly_day(const sched_monthly_sched_t &monthly) const {
    if (monthly.day_spec_kind == SCHED_BY_DAY_NUMBER) {
      const uint32_t day = monthly.day_spec.day_number;
      return day >= 1 && day <= kLastDayOfMonth ? TBS_ST_OK : problem(SCHED_ERR_DAY_NUMBER, kBadDayNumber, day);
    }
    if (monthly.day_spec_kind != SCHED_BY_ORDINAL_DAY)
      return problem(SCHED_ERR_DAY_SPEC_KIND, kBadDaySpecKind, monthly.day_spec_kind);
    const auto &[ordinal, day_kind] = monthly.day_spec.ordinal_day;
    if (ordinal < SCHED_ORDINAL_FIRST || ordinal > SCHED_ORDINAL_UNRECOGNIZED)
      return problem(SCHED_ERR_ORDINAL, kBadOrdinal, ordinal);
    if (day_kind < SCHED_DAY_MONDAY || day_kind > SCHED_DAY_UNRECOGNIZED)
      return problem(SCHED_ERR_DAY_KIND, kBadDayKind, day_kind);
    return TBS_ST_OK;
  }

  kesp_status_t check_followed_job(sched_job_id_t id) const {
    if (!check_server_) return TBS_ST_OK;
    const kesp_status_t status = sched_job_lookup_by_id(handle_, id, nullptr);
    if (status == TBS_ST_NOT_FOUND) return problem(SCHED_ERR_FOLLOWED_JOB, kNoFollowedJob, id);
    return status == TBS_ST_OK ? status : cannot_ask(kFollowedLookupFailed, id, status);
  }

  kesp_status_t sched_utl_validate_notify_info(const sched_notify_info_t &notify) const {
    if (const kesp_status_t status =
            check_set(notify.events, SCHED_EVENT_VALID_BITS, SCHED_ERR_EVENT_MASK, kBadEventMask))
      return status;
    return check_set(notify.delivery, TBS_NOTIFY_EMAIL, SCHED_ERR_DELIVERY_MASK, kBadDeliveryMask);
  }

  kesp_status_t check_set(uint32_t set, uint32_t allowed, ErrorMask bit, SchedMsg message) const {
    return set != 0 && (set & ~allowed) == 0 ? TBS_ST_OK : problem(bit, message, set);
  }

  sched_h_t *handle_;
  bool check_server_;
  bool quiet_;
  ErrorMask *mask_;
};

}  // namespace

kesp_status_t sched_utl_validate_job_rw_properties(sched_h_t *handle, sched_job_id_t id,
                                                   const sched_job_rw_properties_t *props, int check_server, int quiet,
                                                   sched_validate_job_rw_properties_err_mask_t *mask) {
  const Validator validator(handle, check_server != 0, quiet != 0, mask);
  if (props == nullptr || (check_server != 0 && handle == nullptr)) return TBS_ST_INVALID;
  return validator.check_job(id, *props);
}

kesp_status_t sched_utl_validate_predef_job_rw_properties(sched_h_t *handle, const sched_job_rw_properties_t *current,
                                                          const sched_job_rw_properties_t *changed, int quiet,
                                                          sched_validate_job_rw_properties_err_mask_t *mask) {
  const Validator validator(handle, false, quiet != 0, mask);
  if (current == nullptr || changed == nullptr) return TBS_ST_INVALID;
  return std::strcmp(or_empty(current->name), or_empty(changed->name)) == 0
             ? TBS_ST_OK
             : validator.problem(SCHED_ERR_PREDEFINED, kPredefinedName);
}
