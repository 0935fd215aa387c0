#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "lib/kesp/sched_utl/keys.h"
#include "lib/kesp/sched_utl_parse/definitions.h"
#include "lib/kesp/sched_utl_parse/reader.h"
#include "platform/common/text.h"
#include "sched_c_clnt.h"
#include "sched_utl_parse.h"
#include "tbs_acl.h"
#include "tbs_status.h"

namespace dorvik {
namespace {

kesp_status_t tparse_add_id(parse_state_t *state, const char * /*word*/, const char *rest) {
  return sched_task_id_from_str(state->handle, LineText(trimmed(rest)).text, &state->task.task_id);
}

kesp_status_t tparse_add_name(parse_state_t *state, const char * /*word*/, const char *rest) {
  return parse_store_text(*state, rest, state->task.name);
}

kesp_status_t tparse_add_pname(parse_state_t *state, const char * /*word*/, const char *rest) {
  return parse_store_text(*state, rest, state->task.pathname);
}

kesp_status_t tparse_add_ui_info(parse_state_t *state, const char * /*word*/, const char *rest) {
  return parse_store_text(*state, rest, state->task.ui_info);
}

// Ignoring the line would run the task under other credentials than the file asks for.
kesp_status_t tparse_add_creds(parse_state_t * /*state*/, const char * /*word*/, const char * /*rest*/) {
  report_error(SchedMsg::kNoRunAs);
  return TBS_ST_FAILED;
}

constexpr parse_tag_action_t kOptionalLines[] = {{key::kUiInfo, tparse_add_ui_info}, {key::kRunAs, tparse_add_creds}};

}  // namespace

kesp_status_t tparse_next_task(parse_state_t &state) {
  credutl_init_credentials(CREDUTL_NO_CREDENTIALS, &state.task.run_as);
  kesp_status_t status = parse_sequence(state, {{key::kTaskBegin},
                                                {key::kTaskId, tparse_add_id},
                                                {key::kTaskName, tparse_add_name},
                                                {key::kPathname, tparse_add_pname}});
  if (status == TBS_ST_OK) status = parse_next_match_set_until(state, Lines::kSkipping, kOptionalLines, key::kTaskEnd);
  return status == TBS_ST_OK && state.task.task_id == 0 ? syntax_error(state, SchedMsg::kIllegalTaskId) : status;
}

}  // namespace dorvik
