#include <algorithm>
#include <cstring>

#include "kesp_base.h"
#include "platform/common/text.h"
#include "sched_utl.h"
#include "sched_xdr.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

bool same_text(const char *a, const char *b) { return std::strcmp(or_empty(a), or_empty(b)) == 0; }

bool sched_utl_eq_schedule_common(const sched_common_sched_t &a, const sched_common_sched_t &b) {
  return a.lifetime.start_date == b.lifetime.start_date && a.lifetime.last_date == b.lifetime.last_date &&
         a.start_times.first_start_time == b.start_times.first_start_time &&
         a.start_times.last_start_time == b.start_times.last_start_time &&
         a.start_times.restart_frequency == b.start_times.restart_frequency;
}

template <class Periodic>
bool same_period(const Periodic &a, const Periodic &b) {
  return sched_utl_eq_schedule_common(a.common, b.common) && a.frequency == b.frequency;
}

bool same_monthly_day(const sched_monthly_sched_t &a, const sched_monthly_sched_t &b) {
  if (a.day_spec_kind != b.day_spec_kind) return false;
  if (a.day_spec_kind == SCHED_BY_DAY_NUMBER) return a.day_spec.day_number == b.day_spec.day_number;
  return a.day_spec_kind == SCHED_BY_ORDINAL_DAY && a.day_spec.ordinal_day.ordinal == b.day_spec.ordinal_day.ordinal &&
         a.day_spec.ordinal_day.day_kind == b.day_spec.ordinal_day.day_kind;
}

bool sched_utl_eq_schedule(const sched_schedule_t &a, const sched_schedule_t &b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case SCHED_MONTHLY:
      return same_period(a.u.monthly, b.u.monthly) && same_monthly_day(a.u.monthly, b.u.monthly);
    case SCHED_WEEKLY:
      return same_period(a.u.weekly, b.u.weekly) && a.u.weekly.days == b.u.weekly.days;
    case SCHED_DAILY:
      return same_period(a.u.daily, b.u.daily);
    case SCHED_SEQUENTIAL:
      return a.u.sequential.follows_job == b.u.sequential.follows_job;
    default:
      return false;
  }
}

bool sched_utl_eq_notify_info(const sched_notify_info_t &a, const sched_notify_info_t &b) {
  return a.events == b.events && a.delivery == b.delivery && a.recipient_count == b.recipient_count &&
         std::equal(a.recipients, a.recipients + std::max(a.recipient_count, 0), b.recipients, same_text);
}

}  // namespace

kesp_status_t sched_utl_equal_job_rw_properties(sched_h_t * /*handle*/, const sched_job_rw_properties_t *first,
                                                const sched_job_rw_properties_t *second, int *equal) {
  if (first == nullptr || second == nullptr || equal == nullptr) return TBS_ST_INVALID;
  const sched_job_rw_properties_t &a = *first;
  const sched_job_rw_properties_t &b = *second;
  *equal =
      same_text(a.name, b.name) && same_text(a.description, b.description) &&
      sched_utl_eq_schedule(a.schedule, b.schedule) && a.task_id == b.task_id &&
      std::equal(a.argv, a.argv + a.argc, b.argv, b.argv + b.argc, same_text) && a.run_cntl == b.run_cntl &&
      a.delete_when_completed == b.delete_when_completed &&
      std::equal(a.notify, a.notify + a.notify_count, b.notify, b.notify + b.notify_count, sched_utl_eq_notify_info);
  return TBS_ST_OK;
}
