#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "clp.h"
#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "lib/kesp/sched_utl/keys.h"
#include "lib/kesp/sched_utl_parse/definitions.h"
#include "lib/kesp/sched_utl_parse/reader.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sched_c_clnt.h"
#include "sched_utl.h"
#include "sched_utl_parse.h"
#include "sched_xdr.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

constexpr size_t kDescriptionSize = 256;

// Grows an array that an XDR routine will release by one zeroed element; null when there is no storage.
template <class T, class Count>
T *append_element(T *&elements, Count &count) {
  void *grown = stg_realloc(elements, (static_cast<size_t>(count) + 1) * sizeof(T));
  if (grown == nullptr) return nullptr;
  elements = static_cast<T *>(grown);
  return &(elements[count++] = T{});
}

kesp_status_t jparse_add_predefined(parse_state_t *state, const char * /*word*/, const char *rest) {
  return parse_get_bool(*state, rest, state->job.predefined);
}

kesp_status_t jparse_add_delete_when_completed(parse_state_t *state, const char * /*word*/, const char *rest) {
  return parse_get_bool(*state, rest, state->job.delete_when_completed);
}

kesp_status_t jparse_add_id(parse_state_t *state, const char * /*word*/, const char *rest) {
  return sched_job_id_from_str(state->handle, LineText(trimmed(rest)).text, &state->job.job_id);
}

kesp_status_t jparse_add_name(parse_state_t *state, const char * /*word*/, const char *rest) {
  return parse_store_text(*state, rest, state->job.name);
}

kesp_status_t jparse_add_task(parse_state_t *state, const char * /*word*/, const char *rest) {
  return jparse_reference(
      *state, rest,
      {state->job.task_id, state->task_name, sched_task_is_id_str, sched_task_id_from_str, SchedMsg::kTaskTwice});
}

kesp_status_t jparse_add_task_args(parse_state_t *state, const char * /*word*/, const char *rest) {
  if (state->job.argc != 0) return syntax_error(*state, SchedMsg::kArgsTwice);
  std::string line;
  kesp_status_t status = parse_get_whole_rest(*state, rest, line);
  if (status != TBS_ST_OK) return status;
  status = clp_parse_string(line.c_str(), &state->job.argc, &state->job.argv);
  if (status == TBS_ST_NO_STORAGE) return kParser.no_storage();
  return status == TBS_ST_OK ? status : syntax_error(*state, SchedMsg::kMalformedArgs);
}

// Files have such lines, but they have never meant anything.
kesp_status_t jparse_add_run_cntl(parse_state_t * /*state*/, const char * /*word*/, const char * /*rest*/) {
  return TBS_ST_OK;
}

kesp_status_t jparse_add_max_run_time(parse_state_t *state, const char * /*word*/, const char *rest) {
  std::string_view text = trimmed(rest);
  const std::optional<uint32_t> seconds = take_word_of_either_sign(text);
  // Any other unit would be taken for seconds.
  if (!seconds || !(text.empty() || equal_ignoring_case(trimmed(text), "sec")))
    return syntax_error(*state, SchedMsg::kIllegalNumber);
  state->job.run_cntl = *seconds;
  return TBS_ST_OK;
}

kesp_status_t jparse_add_description_line(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  char *&description = state->job.description;
  const size_t length = std::strlen(or_empty(description));
  const size_t added = std::strlen(state->line) + 2;
  if (length + added > kDescriptionSize)
    return syntax_error(*state, SchedMsg::kDescriptionTooLong, int{kDescriptionSize});
  void *grown = stg_realloc(description, length + added);
  if (grown == nullptr) return kParser.no_storage();
  description = static_cast<char *>(grown);
  copy_text(description + length, added - 1, state->line);
  copy_text(description + length + added - 2, 2, "\n");
  return TBS_ST_OK;
}

kesp_status_t jparse_add_description(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  static constexpr parse_tag_action_t kText[] = {{"*", jparse_add_description_line}};
  if (const kesp_status_t status = parse_cur_match(*state, Presence::kRequired, key::kDescriptionBegin)) return status;
  return parse_next_match_set_until(*state, Lines::kVerbatim, kText, key::kDescriptionEnd);
}

kesp_status_t jparse_add_notify_events(parse_state_t *state, const char * /*word*/, const char *rest) {
  return jparse_mask(*state, rest, sched_utl_notify_event_mask_from_str, SchedMsg::kIllegalEvents,
                     state->jparse_ni.events);
}

kesp_status_t jparse_add_notify_using(parse_state_t *state, const char * /*word*/, const char *rest) {
  return jparse_mask(*state, rest, sched_utl_notify_delivery_mask_from_str, SchedMsg::kIllegalDelivery,
                     state->jparse_ni.delivery);
}

kesp_status_t jparse_add_notify_recipients(parse_state_t *state, const char * /*word*/, const char *rest) {
  std::string line;
  if (const kesp_status_t status = parse_get_whole_rest(*state, rest, line)) return status;
  std::string_view list = trimmed(line);
  for (std::string_view recipient; !(recipient = next_token(list, ",")).empty();) {
    Stored<char> copy = stored_text(recipient);
    char **slot = copy ? append_element(state->jparse_ni.recipients, state->jparse_ni.recipient_count) : nullptr;
    if (slot == nullptr) return kParser.no_storage();
    *slot = copy.release();
  }
  return TBS_ST_OK;
}

kesp_status_t jparse_add_notify_info(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  const kesp_status_t status = parse_sequence(*state, {{key::kOnEvents, jparse_add_notify_events},
                                                       {key::kUsing, jparse_add_notify_using},
                                                       {key::kRecipients, jparse_add_notify_recipients}});
  if (status != TBS_ST_OK) return status;
  sched_notify_info_t *entry = append_element(state->job.notify, state->job.notify_count);
  if (entry == nullptr) return kParser.no_storage();
  *entry = std::exchange(state->jparse_ni, {});
  return TBS_ST_OK;
}

key::Joined completion_key(const char *ending) { return {key::kLastCompletion, ending}; }

kesp_status_t jparse_ignore_completion_info_msgs(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  static constexpr parse_tag_action_t kText[] = {{"*", nullptr}};
  return parse_next_match_set_until(*state, Lines::kVerbatim, kText, completion_key(key::kMessagesEnd));
}

kesp_status_t jparse_ignore_completion_info_end(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  if (const kesp_status_t status = parse_next_match(*state, Presence::kRequired, completion_key(key::kExitStatus)))
    return status;
  return parse_next_match(*state, Presence::kOptional, completion_key(key::kMessagesBegin),
                          jparse_ignore_completion_info_msgs);
}

// A run that has not ended stops after its start.
kesp_status_t jparse_ignore_completion_info(parse_state_t *state, const char * /*word*/, const char * /*rest*/) {
  if (const kesp_status_t status =
          parse_sequence(*state, {{completion_key(key::kProcessId)}, {completion_key(key::kStarted)}}))
    return status;
  return parse_next_match(*state, Presence::kOptional, completion_key(key::kEnded), jparse_ignore_completion_info_end);
}

kesp_status_t jparse_setup_task_id(parse_state_t &state) {
  if (is_empty(state.task_name)) return TBS_ST_OK;
  const kesp_status_t status = sched_task_name_to_id(state.handle, state.task_name, &state.job.task_id);
  if (status != TBS_ST_OK) report_error(SchedMsg::kTaskLookupFailed, state.task_name, tbs_strerror(status));
  return status;
}

}  // namespace

constinit const parse_tag_action_t top_tag_actions[] = {
    {key::kPredefined, jparse_add_predefined},
    {key::kJobId, jparse_add_id},
    {key::kNextRunTime, nullptr},
    {key::kRunningStatus, nullptr},
    {key::kLastCompletion, jparse_ignore_completion_info},
    {key::kCreated, nullptr},
    {key::kLastModified, nullptr},
    {key::kJobName, jparse_add_name},
    {key::kDescription, jparse_add_description},
    {key::kSchedule, jparse_add_schedule},
    {key::kJobTask, jparse_add_task},
    {key::kArgs, jparse_add_task_args},
    {"Job.RunCntl.", jparse_add_run_cntl},
    {key::kDeleteWhenCompleted, jparse_add_delete_when_completed},
    {"Job.NotifyInfo.", jparse_add_notify_info},
    {key::kMaxRunTime, jparse_add_max_run_time},
};

constinit const uint32_t num_top_tag_actions = std::size(top_tag_actions);

namespace dorvik {

kesp_status_t jparse_reference(parse_state_t &state, const char *text, const Reference &reference) {
  if (reference.id != 0 || !is_empty(reference.name)) return syntax_error(state, reference.given_twice);
  LineText value;
  if (const kesp_status_t status = parse_get_text(state, text, value)) return status;
  if (reference.is_id(state.handle, value.text)) return reference.read_id(state.handle, value.text, &reference.id);
  copy_text(reference.name, value.text);
  return TBS_ST_OK;
}

kesp_status_t jparse_mask(const parse_state_t &state, const char *text, uint32_t (&read_mask)(const char *),
                          SchedMsg refusal, uint32_t &mask) {
  const LineText names(trimmed(text));
  mask = read_mask(names.text);
  return mask != 0 ? TBS_ST_OK : syntax_error(state, refusal, names.text);
}

kesp_status_t jparse_next_job(parse_state_t &state) {
  if (const kesp_status_t status = parse_cur_match(state, Presence::kRequired, key::kJobBegin)) return status;
  if (const kesp_status_t status = parse_next_match_set_until(state, Lines::kSkipping, top_tag_actions, key::kJobEnd))
    return status;
  if (const kesp_status_t status = jparse_setup_task_id(state)) return status;
  // The public overlay macro is written for C, which casts through void.
  // NOLINTNEXTLINE(bugprone-casting-through-void)
  const sched_job_rw_properties_t *properties = SCHED_JOB_RW(&state.job);
  return sched_utl_validate_job_rw_properties(state.handle, state.job.job_id, properties, 0, 0, nullptr);
}

}  // namespace dorvik
