/*
 * Answers the scheduler's remote procedures from memory. The constructor gives the broker either a
 * fixed reply or a handler for a procedure, and a handler returns its reply as words in wire
 * order. Creating a job runs through change(), which stores the properties already encoded, and
 * properties_of() later splices those words into replies. Time stands still at kNow. Handlers that
 * need the jobs or the ACL capture this, so the scheduler has to outlive their use.
 */
#include "tests/support/memory_scheduler.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "credutl_client.h"
#include "sched_c_clnt.h"
#include "sched_procedures.h"
#include "sched_xdr.h"
#include "tbs_acl.h"
#include "tbs_status.h"
#include "tests/support/broker.h"
#include "tests/support/words.h"

namespace dorvik::test {
namespace {

// 2031-03-09T13:30:00Z
constexpr time_t kNow = 1930829400;

const std::map<sched_task_id_t, std::string> &tasks() {
  static const std::map<sched_task_id_t, std::string> known{{TestScheduler::kBackup, "Nightly Backup"},
                                                            {TestScheduler::kScrub, "scrub"}};
  return known;
}

// A reply with one optional result.
template <class... Parts>
Words found(const Parts &...result) {
  // The 1 says that a result follows: found(0) is {TBS_ST_OK, 1, 0}, while not_found() ends with a
  // 0 and carries nothing more.
  return words(TBS_ST_OK, 1, result...);
}
Words not_found() { return words(TBS_ST_NOT_FOUND, 0); }

// Zero stands for a job that has not run. Words(5) is five zero words, not one word of value 5;
// the text "4711" takes two words, its length and its packed bytes.
Words completion(time_t run) { return run != 0 ? words(1, "4711", run, run + 1, 0, 0) : Words(5); }

// The overload follows the type of the request's properties. A job set without UTC keeps three
// zero words, so that SCHED_PROC_JOB_GET_PROPERTIES_UTC can answer for it too.
Words lifetime_of(const sched_job_rw_properties_t & /*properties*/) { return Words(3); }
Words lifetime_of(const sched_job_utc_rw_props_t &properties) {
  return encode(xdr_sched_job_utc_lifetime_t, properties.utc_lifetime);
}

}  // namespace

TestScheduler::TestScheduler(TestBroker &broker) : broker_(broker) {
  broker_.serve(SCHED_PROC_CONTACT, found(SCHED_CONTACT_VERSION, 1, 0));
  broker_.serve(SCHED_PROC_GET_TIME, found(kNow));
  broker_.serve(SCHED_PROC_HAS_INFO_CHANGED, found(1));
  broker_.serve(SCHED_PROC_JOB_HAS_INFO_CHANGED, found(0));
  serve_jobs();
  serve_runs();
  serve_tasks_and_access();
}

std::vector<std::string> TestScheduler::job_names() const {
  // Handlers change jobs_ while the broker serves, so the lock is held until the names are copied.
  const auto lock = broker_.pause();
  std::vector<std::string> names;
  for (const auto &[id, job] : jobs_) names.push_back(job.name);
  return names;
}

// Both checks come before the first write, so a refused request leaves the job as it was. A change
// keeps creator and last_run.
template <class Properties>
Words TestScheduler::change(sched_job_id_t id, const Properties &properties) {
  if (!jobs_.contains(id)) return not_found();
  if (!tasks().contains(properties.task_id)) return words(TBS_ST_INVALID, 1, SCHED_ERR_TASK);
  Job &job = jobs_[id];
  job.name = properties.name;
  // Either kind of properties goes through the same routine here; what only the UTC kind has is
  // kept apart in utc_lifetime.
  job.settable = encode(xdr_sched_job_rw_properties_t, *SCHED_JOB_RW(&properties));
  job.utc_lifetime = lifetime_of(properties);
  return found(0);
}

// The reply holds an optional id and then an optional error, so an unknown task gives 0 for the id
// and 1 before SCHED_ERR_TASK. The task is checked before an id is taken, so a refused creation
// uses none up.
template <class Properties>
Words TestScheduler::create(const sched_h_t &caller, const Properties &properties) {
  credutl_identity_t identity{};
  if (const tbs_status_t status = credutl_client_identity(&caller.credential_client, &identity))
    return words(status, 0, 0);
  if (!tasks().contains(properties.task_id)) return words(TBS_ST_INVALID, 0, 1, SCHED_ERR_TASK);
  // The entry must exist before change(), which refuses unknown ids. The map zeroes a new Job, so
  // last_run starts as "not run". The first id is 1, and ids of deleted jobs are not used again.
  jobs_[++last_id_].creator = identity.ids.user;
  change(last_id_, properties);
  return found(last_id_, 1, 0);
}

// Callers check that the job exists, since at() throws otherwise. The created block is sent twice,
// so a later change to the job shows in neither.
Words TestScheduler::properties_of(sched_job_id_t id) const {
  const Job &job = jobs_.at(id);
  const Words created = words(1, std::to_string(job.creator), 0, 1, "scheduler", kNow);
  return words(job.settable, 0, id, SCHED_NEXT_RUN_UNKNOWN, created, created, 0, 0, completion(job.last_run));
}

void TestScheduler::serve_jobs() {
  // Generic, so that one lambda serves the plain and the UTC request, and create() deduces which
  // properties it was given.
  const auto create_job = [this](const auto &request) { return create(*request.handle, *request.props); };
  broker_.serve(SCHED_PROC_JOB_CREATE, xdr_sched_job_create_V2_over, create_job);
  broker_.serve(SCHED_PROC_JOB_CREATE_UTC, xdr_sched_job_create_utc_V2_over, create_job);
  const auto change_job = [this](const auto &request) { return change(request.job->job_id, *request.props); };
  broker_.serve(SCHED_PROC_JOB_SET_PROPERTIES, xdr_sched_job_set_properties_V2_over, change_job);
  broker_.serve(SCHED_PROC_JOB_SET_PROPERTIES_UTC, xdr_sched_job_set_properties_utc_V2_over, change_job);

  broker_.serve(SCHED_PROC_JOB_GET_PROPERTIES, xdr_sched_job_get_properties_V2_over, [this](const auto &request) {
    return jobs_.contains(request.job->job_id) ? found(properties_of(request.job->job_id)) : not_found();
  });
  broker_.serve(SCHED_PROC_JOB_GET_PROPERTIES_UTC, xdr_sched_job_get_properties_utc_V2_over,
                [this](const auto &request) {
                  const sched_job_id_t id = request.job->job_id;
                  // The UTC reply puts the lifetime ahead of the properties that the plain reply
                  // also carries.
                  return jobs_.contains(id) ? found(jobs_[id].utc_lifetime, properties_of(id)) : not_found();
                });
  broker_.serve(SCHED_PROC_GET_JOBS, [this](const Request & /*request*/) {
    // With two jobs the reply begins {TBS_ST_OK, 1, 2, 1}, and their properties follow in order of
    // id.
    Words reply = found(jobs_.size(), 1);
    for (const auto &[id, job] : jobs_) reply = words(reply, properties_of(id));
    return reply;
  });
  broker_.serve(SCHED_PROC_JOB_LOOKUP_BY_ID, xdr_sched_job_lookup_by_id_V2_over, [this](const auto &request) {
    return jobs_.contains(request.job_id) ? found(request.job_id) : not_found();
  });
  broker_.serve(SCHED_PROC_JOB_LOOKUP_BY_NAME, xdr_sched_job_lookup_by_name_V2_over, [this](const auto &request) {
    // Names need not be unique; the job with the lowest id wins.
    const auto job = std::ranges::find_if(jobs_, [&](const auto &entry) { return entry.second.name == request.name; });
    return job != jobs_.end() ? found(job->first) : not_found();
  });
  broker_.serve(SCHED_PROC_JOB_DELETE, xdr_sched_job_delete_V2_over, [this](const auto &request) {
    // erase() returns how many entries went, so deleting a job twice gives not_found() the second
    // time.
    return jobs_.erase((*request.job)->job_id) > 0 ? found(0) : not_found();
  });
}

void TestScheduler::serve_runs() {
  broker_.serve(SCHED_PROC_RJOB_RUN_JOB, xdr_sched_rjob_run_job_V2_over, [this](const auto &request) {
    const sched_job_id_t id = request.job->job_id;
    // The assignment both marks the job as run and yields the start time for the reply. It is
    // reached only for a known id, as jobs_[id] would otherwise add a job.
    return jobs_.contains(id) ? found(id, jobs_[id].last_run = kNow) : not_found();
  });
  broker_.serve(SCHED_PROC_RJOB_GET_HANDLE, xdr_sched_rjob_get_handle_V2_over, [this](const auto &request) {
    const sched_job_id_t id = request.job->job_id;
    return jobs_.contains(id) && jobs_[id].last_run != 0 ? found(id, kNow) : not_found();
  });
  broker_.serve(SCHED_PROC_RJOB_GET_COMPLETION_INFO, xdr_sched_rjob_get_completion_info_V2_over,
                [](const auto &request) { return found(completion(request.rjob->started)); });
  broker_.serve(SCHED_PROC_RJOB_TERMINATE, words(TBS_ST_OK));
}

void TestScheduler::serve_tasks_and_access() {
  Words all_tasks = found(tasks().size(), 1);
  for (const auto &[id, name] : tasks())
    all_tasks = words(all_tasks, id, 1, name, 0, 1, "/bin/true", CREDUTL_NO_CREDENTIALS, 0);
  // Built once and served as a fixed reply, since the tasks do not change.
  broker_.serve(SCHED_PROC_GET_TASKS, all_tasks);
  broker_.serve(SCHED_PROC_TASK_EXISTS, xdr_sched_task_exists_V2_over,
                [](const auto &request) { return found(tasks().contains(request.task_id)); });
  broker_.serve(SCHED_PROC_TASK_ID_TO_NAME, xdr_sched_task_id_to_name_V2_over, [](const auto &request) {
    // Two optional values follow the status here, and the name is the second: a known task gives
    // 0, 1 and the name, an unknown one 0, 0.
    return tasks().contains(request.task_id) ? words(TBS_ST_OK, 0, 1, tasks().at(request.task_id))
                                             : words(not_found(), 0);
  });
  broker_.serve(SCHED_PROC_TASK_NAME_TO_ID, xdr_sched_task_name_to_id_V2_over, [](const auto &request) {
    const auto task = std::ranges::find_if(tasks(), [&](const auto &entry) { return entry.second == request.name; });
    return task != tasks().end() ? found(task->first) : not_found();
  });

  broker_.serve(SCHED_PROC_GET_APP_PERMS, words(1, 2, TBS_ST_OK, 1, 1, "read", 1, 1, "change", 2, 1, 1, 2, 0, 3));
  // A handler rather than a fixed reply, because SCHED_PROC_SET_ACL replaces acl_.
  broker_.serve(SCHED_PROC_GET_ACL, [this](const Request & /*request*/) { return found(acl_); });
  broker_.serve(SCHED_PROC_SET_ACL, xdr_sched_set_acl_V2_over, [this](const auto &request) {
    acl_ = encode(xdr_tbs_acl_h_t, request.acl);
    return words(TBS_ST_OK);
  });
  // Everybody may read, and nobody more.
  broker_.serve(SCHED_PROC_CHECK_ACC, xdr_sched_check_acc_V2_over,
                [](const auto &request) { return words(request.perms <= 1 ? TBS_ST_OK : TBS_ST_NO_ACCESS); });
}

}  // namespace dorvik::test
