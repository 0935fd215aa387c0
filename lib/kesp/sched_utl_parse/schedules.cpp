#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/sched_utl/keys.h"
#include "lib/kesp/sched_utl/values.h"
#include "lib/kesp/sched_utl_parse/definitions.h"
#include "lib/kesp/sched_utl_parse/reader.h"
#include "platform/common/text.h"
#include "sched_c_clnt.h"
#include "sched_utl.h"
#include "sched_utl_parse.h"
#include "sched_xdr.h"
#include "tbs_status.h"

namespace dorvik {
namespace {

constexpr uint32_t kEndOfDay = SCHED_SECONDS_PER_DAY - 1;

scheduler_h_2 &schedule_of(parse_state_t *state) { return state->job.schedule.u; }

// Hexadecimal after "0x", octal after "0", else decimal. What follows the number is ignored.
kesp_status_t read_frequency(const parse_state_t *state, const char *text, int32_t &frequency) {
  std::string_view number = trimmed(text);
  const auto digit_follows = [&number](std::string_view prefix, std::string_view digits) {
    return number.starts_with(prefix) && number.find_first_of(digits, prefix.size()) == prefix.size() &&
           take_prefix(number, prefix);
  };
  int base = 10;
  if (digit_follows("0x", "0123456789abcdefABCDEF")) {
    base = 16;
  } else if (digit_follows("0", "01234567")) {
    base = 8;
  }
  const std::optional<uint32_t> value = take_number<uint32_t>(number, base);
  if (!value) return syntax_error(*state, SchedMsg::kIllegalNumber);
  frequency = static_cast<int32_t>(*value);
  return TBS_ST_OK;
}

kesp_status_t jparse_add_sched_comm_start_date(parse_state_t *state, const char * /*word*/, const char *rest) {
  return parse_get_date(*state, rest, state->jparse_sched_commonp->lifetime.start_date);
}

kesp_status_t jparse_add_sched_comm_last_date(parse_state_t *state, const char * /*word*/, const char *rest) {
  sched_sched_lifetime_t &lifetime = state->jparse_sched_commonp->lifetime;
  if (!equal_ignoring_case(trimmed(rest), "StartDate")) return parse_get_date(*state, rest, lifetime.last_date);
  lifetime.last_date = lifetime.start_date;
  return TBS_ST_OK;
}

kesp_status_t jparse_add_sched_comm_first_time(parse_state_t *state, const char * /*word*/, const char *rest) {
  // That is how the printer writes the default.
  if (trimmed(rest) == HmsText(SCHED_START_TIME_UNSET).text) return TBS_ST_OK;
  return parse_get_hms(*state, rest, state->jparse_sched_commonp->start_times.first_start_time);
}

kesp_status_t jparse_add_sched_comm_restart_freq(parse_state_t *state, const char * /*word*/, const char *rest) {
  return parse_get_hms(*state, rest, state->jparse_sched_commonp->start_times.restart_frequency);
}

kesp_status_t jparse_add_sched_comm_last_time(parse_state_t *state, const char * /*word*/, const char *rest) {
  uint32_t &last = state->jparse_sched_commonp->start_times.last_start_time;
  const kesp_status_t status = parse_get_hms(*state, rest, last);
  // Midnight, as a last start, is the end of the day.
  if (last == 0) last = kEndOfDay;
  return status;
}

// Each is optional, but they come in this order.
constexpr parse_tag_action_t kCommonLines[] = {
    {key::kStartDate, jparse_add_sched_comm_start_date},
    {key::kLastDate, jparse_add_sched_comm_last_date},
    {key::kFirstStartTime, jparse_add_sched_comm_first_time},
    {key::kRestartFrequency, jparse_add_sched_comm_restart_freq},
    {key::kLastStartTime, jparse_add_sched_comm_last_time},
};

kesp_status_t jparse_sched_common(parse_state_t &state, const char *prefix, sched_common_sched_t *common) {
  state.jparse_sched_commonp = common;
  *common = {{SCHED_DATE_NOW, SCHED_DATE_NONE}, {SCHED_START_TIME_UNSET, kEndOfDay, 0}};
  for (const auto &[ending, handler] : kCommonLines) {
    if (const kesp_status_t status = parse_next_match(state, Presence::kOptional, key::Joined(prefix, ending), handler))
      return status;
  }
  return TBS_ST_OK;
}

kesp_status_t read_periodic(parse_state_t *state, sched_schedule_kind_t kind,
                            std::initializer_list<parse_tag_action_t> own_lines) {
  state->job.schedule.kind = kind;
  if (const kesp_status_t status = parse_sequence(*state, own_lines)) return status;
  return jparse_sched_common(*state, key::kSchedule, sched_utl_get_common_sched(&state->job.schedule));
}

kesp_status_t jparse_add_monthly_sched_freq(parse_state_t *state, const char * /*word*/, const char *rest) {
  return read_frequency(state, rest, schedule_of(state).monthly.frequency);
}

kesp_status_t jparse_add_monthly_sched_days(parse_state_t *state, const char * /*word*/, const char *rest) {
  sched_monthly_sched_t &monthly = schedule_of(state).monthly;
  std::string_view text = trimmed(rest);
  if (const std::optional<uint32_t> day = take_number<uint32_t>(text)) {
    monthly.day_spec_kind = SCHED_BY_DAY_NUMBER;
    monthly.day_spec.day_number = *day;
    return TBS_ST_OK;
  }
  const sched_sched_mds_ordinal_t ordinal = sched_utl_mds_ordinal_from_str(LineText(next_token(text)).text);
  const sched_sched_mds_kind_t day_kind = sched_utl_mds_kind_from_str(LineText(next_token(text)).text);
  if (ordinal == SCHED_ORDINAL_UNRECOGNIZED || day_kind == SCHED_DAY_UNRECOGNIZED)
    return syntax_error(*state, SchedMsg::kIllegalDay);
  monthly.day_spec_kind = SCHED_BY_ORDINAL_DAY;
  monthly.day_spec.ordinal_day = {ordinal, day_kind};
  return TBS_ST_OK;
}

kesp_status_t jparse_add_monthly_sched(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  return read_periodic(
      state, SCHED_MONTHLY,
      {{key::kMonthlyFrequency, jparse_add_monthly_sched_freq}, {key::kMonthlyDay, jparse_add_monthly_sched_days}});
}

kesp_status_t jparse_add_weekly_sched_freq(parse_state_t *state, const char * /*word*/, const char *rest) {
  return read_frequency(state, rest, schedule_of(state).weekly.frequency);
}

kesp_status_t jparse_add_weekly_sched_days(parse_state_t *state, const char * /*word*/, const char *rest) {
  return jparse_mask(*state, rest, sched_utl_dow_mask_from_str, SchedMsg::kIllegalDays, schedule_of(state).weekly.days);
}

kesp_status_t jparse_add_weekly_sched(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  return read_periodic(
      state, SCHED_WEEKLY,
      {{key::kWeeklyFrequency, jparse_add_weekly_sched_freq}, {key::kWeeklyDays, jparse_add_weekly_sched_days}});
}

kesp_status_t jparse_add_daily_sched_freq(parse_state_t *state, const char * /*word*/, const char *rest) {
  return read_frequency(state, rest, schedule_of(state).daily.frequency);
}

kesp_status_t jparse_add_daily_sched(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  return read_periodic(state, SCHED_DAILY, {{key::kDailyFrequency, jparse_add_daily_sched_freq}});
}

// The followed job need not exist yet, so its name goes to the caller instead of being looked up.
kesp_status_t jparse_add_seq_sched_follows(parse_state_t *state, const char * /*word*/, const char *rest) {
  return jparse_reference(*state, rest,
                          {schedule_of(state).sequential.follows_job, state->follows_job_name, sched_job_is_id_str,
                           sched_job_id_from_str, SchedMsg::kFollowsTwice});
}

kesp_status_t jparse_add_seq_sched(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  state->job.schedule.kind = SCHED_SEQUENTIAL;
  return parse_cur_match(*state, Presence::kRequired, key::kFollowsJob, jparse_add_seq_sched_follows);
}

constexpr parse_tag_action_t kScheduleKinds[] = {
    {"Job.Schedule.Monthly.", jparse_add_monthly_sched},
    {"Job.Schedule.Weekly.", jparse_add_weekly_sched},
    {"Job.Schedule.Daily.", jparse_add_daily_sched},
    {"Job.Schedule.Sequential.", jparse_add_seq_sched},
};

}  // namespace

kesp_status_t jparse_add_schedule(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  if (const kesp_status_t status = parse_unget_cur_line(*state)) return status;
  if (state->job.schedule.kind != 0) return syntax_error(*state, SchedMsg::kScheduleTwice);
  return parse_next_match_set(*state, Lines::kSkipping, kScheduleKinds);
}

}  // namespace dorvik
