#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "kesp_base.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sched_c_clnt.h"
#include "sched_xdr.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

std::optional<uint32_t> read_job_id(const char *text) {
  std::string_view rest = trimmed(or_empty(text));
  return take_number<uint32_t>(rest);
}

// A definition has a task id as an unsigned number, and sched_task_id_to_str as a signed one.
std::optional<uint32_t> read_task_id(const char *text) {
  std::string_view rest = trimmed(or_empty(text));
  return take_word_of_either_sign(rest);
}

kesp_status_t deliver_id(std::optional<uint32_t> read, const char *text, uint32_t *id, SchedMsg complaint) {
  if (!all_given(text, id)) return TBS_ST_INVALID;
  if (!read) {
    report_error(complaint, text);
    return TBS_ST_FAILED;
  }
  *id = *read;
  return TBS_ST_OK;
}

}  // namespace

kesp_status_t sched_job_get_id(sched_h_t * /*handle*/, sched_job_h_t job, sched_job_id_t *id) {
  if (!all_given(job, id)) return TBS_ST_INVALID;
  *id = job->job_id;
  return TBS_ST_OK;
}

char *sched_job_id_to_str(sched_h_t * /*handle*/, sched_job_id_t id, sched_job_id_str_t text) {
  if (text != nullptr) std::snprintf(text, SCHED_ID_STR_SIZE, "%u", id);
  return text;
}

char *sched_task_id_to_str(sched_h_t * /*handle*/, sched_task_id_t id, sched_task_id_str_t text) {
  if (text != nullptr) std::snprintf(text, SCHED_ID_STR_SIZE, "%d", static_cast<int32_t>(id));
  return text;
}

int sched_job_is_id_str(sched_h_t * /*handle*/, const char *text) { return read_job_id(text).has_value(); }

int sched_task_is_id_str(sched_h_t * /*handle*/, const char *text) { return read_task_id(text).has_value(); }

kesp_status_t sched_job_id_from_str(sched_h_t * /*handle*/, const char *text, sched_job_id_t *id) {
  return deliver_id(read_job_id(text), text, id, SchedMsg::kNotJobId);
}

kesp_status_t sched_task_id_from_str(sched_h_t * /*handle*/, const char *text, sched_task_id_t *id) {
  return deliver_id(read_task_id(text), text, id, SchedMsg::kNotTaskId);
}
