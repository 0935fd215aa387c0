#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "kesp_base.h"
#include "lib/kesp/growable_array.h"
#include "lib/kesp/messages/sched_msg.h"
#include "lib/kesp/report.h"
#include "lib/kesp/sched_utl_parse/definitions.h"
#include "lib/kesp/sched_utl_parse/reader.h"
#include "platform/common/scope.h"
#include "platform/common/text.h"
#include "sched_c_clnt.h"
#include "sched_utl_parse.h"
#include "sched_xdr.h"
#include "stg.h"
#include "tbs_status.h"

using namespace dorvik;

namespace {

// The definitions accepted so far, in an array that sched_free_jobs or sched_free_tasks can release.
template <class Record>
class Accepted {
 public:
  Accepted(uint32_t Record::*id, SchedMsg duplicate_id, SchedMsg duplicate_name)
      : id_(id), duplicate_id_(duplicate_id), duplicate_name_(duplicate_name) {}

  // Reports a repeated id or name, whichever repeats the earlier definition.
  bool is_duplicate(const Record &record, int line_number) const {
    const uint32_t with_id = position_in(by_id_, record.*id_);
    const uint32_t with_name = position_in(by_name_, std::string_view(record.name));
    if (with_id == count && with_name == count) return false;
    if (with_id <= with_name) {
      report_error(duplicate_id_, record.*id_, line_number);
    } else {
      report_error(duplicate_name_, record.name, line_number);
    }
    return true;
  }

  // Takes over what the record holds.
  kesp_status_t append(Record &record) {
    if (count == capacity_) {
      // Doubling keeps the time in proportion to the file, whatever the allocator does.
      void *grown = stg_realloc(records, (2 * capacity_ + 1) * sizeof(Record));
      if (grown == nullptr) return kParser.no_storage();
      records = static_cast<Record *>(grown);
      capacity_ = 2 * capacity_ + 1;
    }
    if (record.*id_ != 0) by_id_.emplace(record.*id_, count);
    by_name_.emplace(record.name, count);
    records[count++] = std::exchange(record, {});
    return TBS_ST_OK;
  }

  uint32_t count = 0;
  Record *records = nullptr;

 private:
  template <class Index>
  uint32_t position_in(const Index &index, typename Index::key_type key) const {
    const auto found = index.find(key);
    return found != index.end() ? found->second : count;
  }

  uint32_t Record::*id_;
  SchedMsg duplicate_id_;
  SchedMsg duplicate_name_;
  size_t capacity_ = 0;
  std::map<uint32_t, uint32_t> by_id_;  // numbers hash to themselves, so a file could fill one bucket
  std::unordered_map<std::string_view, uint32_t> by_name_;
};

// Calls `take` for each definition of a file, at its first line. The end of the file is found here, so that no status
// of a definition can be mistaken for it.
template <class Take>
kesp_status_t for_each_definition(sched_h_t *handle, const char *path, Take take) try {
  ParseState state;
  if (const kesp_status_t status = parse_new_state(handle, path, state)) return status;
  for (;; parse_clear_definition(*state)) {
    if (const kesp_status_t status = parse_next_line(*state, Lines::kSkipping, true))
      return status == TBS_ST_NOT_FOUND ? TBS_ST_OK : status;
    if (const kesp_status_t status = take(*state)) return status;
  }
} catch (const std::bad_alloc &) {
  return kParser.no_storage();
}

kesp_status_t append_job(parse_state_t &state, Accepted<sched_job_properties_t> &jobs, char **&extras) {
  constexpr uint32_t kFirstCapacity = 64;
  if (!reserve_growable(extras, std::max(kFirstCapacity, jobs.count + 2))) return kParser.no_storage();
  if (const kesp_status_t status = jobs.append(state.job); status != TBS_ST_OK || is_empty(state.follows_job_name))
    return status;
  extras[jobs.count - 1] = stg_strdup(state.follows_job_name);
  return extras[jobs.count - 1] != nullptr ? TBS_ST_OK : kParser.no_storage();
}

}  // namespace

kesp_status_t sched_utl_parse_job_properties(sched_h_t *handle, const char *path, uint32_t *count,
                                             sched_job_properties_t **jobs, char ***extras) {
  if (path == nullptr || count == nullptr || jobs == nullptr || extras == nullptr) return TBS_ST_INVALID;
  Accepted accepted(&sched_job_properties_t::job_id, SchedMsg::kDuplicateJobId, SchedMsg::kDuplicateJobName);
  char **followed = nullptr;
  const ScopeExit release_on_failure([&] {
    sched_free_jobs(handle, accepted.count, &accepted.records);
    sched_utl_free_extra_job_infos(handle, accepted.count, &followed);
  });

  const kesp_status_t outcome = for_each_definition(handle, path, [&](parse_state_t &state) {
    if (const kesp_status_t status = jparse_next_job(state)) return status;
    return accepted.is_duplicate(state.job, state.line_number) ? TBS_ST_OK : append_job(state, accepted, followed);
  });
  if (outcome != TBS_ST_OK) {
    report_error(SchedMsg::kJobFileProblem);
    return outcome;
  }
  *count = accepted.count;
  *jobs = std::exchange(accepted.records, nullptr);
  *extras = std::exchange(followed, nullptr);
  return TBS_ST_OK;
}

void sched_utl_free_extra_job_infos(sched_h_t * /*handle*/, uint32_t count, char ***extras) {
  if (extras == nullptr || *extras == nullptr) return;
  std::for_each_n(*extras, count, stg_free);
  free_growable(*extras);
}

kesp_status_t sched_utl_parse_task_properties(sched_h_t *handle, const char *path, uint32_t *count,
                                              sched_task_properties_t **tasks) {
  if (path == nullptr || count == nullptr || tasks == nullptr) return TBS_ST_INVALID;
  Accepted accepted(&sched_task_properties_t::task_id, SchedMsg::kDuplicateTaskId, SchedMsg::kDuplicateTaskName);
  const ScopeExit release_on_failure([&] { sched_free_tasks(handle, accepted.count, &accepted.records); });

  const kesp_status_t outcome = for_each_definition(handle, path, [&](parse_state_t &state) {
    if (const kesp_status_t status = tparse_next_task(state)) return status;
    return accepted.is_duplicate(state.task, state.line_number) ? TBS_ST_OK : accepted.append(state.task);
  });
  if (outcome != TBS_ST_OK) {
    report_error(SchedMsg::kTaskFileProblem);
    return outcome;
  }
  *count = accepted.count;
  *tasks = std::exchange(accepted.records, nullptr);
  return TBS_ST_OK;
}
