/*
 * Calls the scheduler's client interface against a scheduler in memory and checks the results, the
 * printed errors and what the caller's variables hold afterwards. The fixture supplies the handle,
 * the broker that carries the calls and the scheduler behind it. To make a call fail, a test
 * scripts or silences one procedure at the broker. Several results are often joined by words()
 * into a single comparison. The last test works below the handles, on the transport kept in the
 * global sched_clnt.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rpc/rpc.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "credmap.h"
#include "kesp_base.h"
#include "ks_rpc.h"
#include "lib/kesp/wire.h"
#include "sched_c_clnt.h"
#include "sched_clnt.h"
#include "sched_procedures.h"
#include "sched_xdr.h"
#include "strutl_flags.h"
#include "sysutl.h"
#include "tbs_acl.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/memory_scheduler.h"
#include "tests/support/sandbox.h"
#include "tests/support/scheduler_fixture.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

using Scheduler = SchedulerTest;

TEST_F(Scheduler, HandleNeedsASchedulerOfOurVersion) {
  EXPECT_STREQ(sched_get_hostname(handle), "alpha");
  // The first contact goes over TCP and under the nobody id, whoever runs the test.
  EXPECT_TRUE(broker.last(SCHED_PROC_CONTACT).tcp);
  EXPECT_EQ(broker.last(SCHED_PROC_CONTACT).uid, CREDMAP_NOBODY);

  // The first word of a reply is the status. A second word of 1 announces more, so {0, 1, 1} is a
  // word short and cannot be decoded, while {0, 0, 0} decodes and is only a mismatch. A mismatch
  // prints nothing.
  const struct {
    Words reply;
    kesp_status_t status;
    const char *message;
  } cases[] = {
      {{0, 1, 2, 0}, TBS_ST_MISMATCH, ""},
      {{0, 0, 0}, TBS_ST_MISMATCH, ""},
      {{1063, 1, 1, 0}, TBS_ST_NO_ACCESS, "Error: Operation \"sched_contact\" failed: access denied.\n"},
      {{0, 1, 1},
       TBS_ST_RPC_FAILED,
       "Error: sched_contact_V2: RPC: Can't decode result\nError: Operation \"sched_contact\" failed: remote call "
       "failed.\n"},
  };
  sched_h_t *other = nullptr;
  for (const auto &expected : cases) {
    broker.script(SCHED_PROC_CONTACT, expected.reply);
    EXPECT_EQ(sched_get_handle("alpha", &other), expected.status);
    EXPECT_EQ(messages(), expected.message);
  }
  // A failed allocation must leave other null, so that the caller has nothing to free.
  with_each_allocation_failing([&] { sched_get_handle("alpha", &other); },
                               [&](bool failed) { EXPECT_EQ(other == nullptr, failed); });
  sched_free_handle(&other);
  // Only the fixture's handle may still count here; a failed attempt above that kept its reference
  // would raise the number.
  EXPECT_EQ(handle->kesp_handle->cached->refcount, 1);
}

TEST_F(Scheduler, JobIsCreatedChangedRunAndDeleted) {
  sched_job_rw_properties_t settable = daily_job();
  sched_job_h_t job = nullptr;
  // Starts with an arbitrary value, so the check below needs the mask to be set outright and not
  // merely added to.
  uint32_t mask = 9;
  ASSERT_EQ(sched_job_create(handle, &settable, &job, &mask), TBS_ST_OK);
  // The scheduler has no task 99. The refusal has to name the task as the wrong field through the
  // mask.
  settable.task_id = 99;
  EXPECT_EQ(sched_job_set_properties(handle, job, &settable, &mask), TBS_ST_INVALID);
  EXPECT_EQ(mask, SCHED_ERR_TASK);

  const sched_job_utc_rw_props_t utc{.utc_lifetime = {1, 2, 3},
                                     .name = text("renamed"),
                                     .schedule = settable.schedule,
                                     .task_id = TestScheduler::kScrub};
  EXPECT_EQ(sched_job_set_properties_utc(handle, job, &utc, nullptr), TBS_ST_OK);
  // The job and the mask may both be left out. This makes a second job called "renamed", the one
  // still listed at the end after the first has been deleted.
  EXPECT_EQ(sched_job_create_utc(handle, &utc, nullptr, nullptr), TBS_ST_OK);
  sched_job_utc_props_t fetched{};
  ASSERT_EQ(sched_job_get_properties_utc(handle, job, &fetched), TBS_ST_OK);
  EXPECT_EQ(words(fetched.utc_lifetime.utc_word, fetched.name, fetched.created.user),
            words(3, "renamed", std::to_string(geteuid())));
  // Frees the strings that decoding allocated inside fetched; the struct itself is on the stack.
  xdr_free(as_xdrproc(xdr_sched_job_utc_props_t), &fetched);

  sched_running_job_h_t run = nullptr;
  sched_job_completion_info_t completion{};
  // A job that has not run yet has no run to hand out, which is reported as not found.
  EXPECT_EQ(sched_rjob_get_handle(handle, job, &run), TBS_ST_NOT_FOUND);
  ASSERT_EQ(sched_rjob_run_job(handle, job, &run), TBS_ST_OK);
  ASSERT_EQ(sched_rjob_get_completion_info(handle, run, &completion), TBS_ST_OK);
  // The scheduler in memory lets a run end one second after its start.
  EXPECT_EQ(completion.ended, run->started + 1);
  EXPECT_EQ(sched_rjob_terminate(handle, run), TBS_ST_OK);
  sched_free_job_completion_info(handle, &completion);
  sched_rjob_free_handle(handle, &run);
  // Freeing also clears the struct, so no stale pointer stays in it.
  EXPECT_EQ(completion.process_id, nullptr);

  // Deleting sets the id to 0 but keeps the handle's memory, which sched_job_free_handle then
  // releases, setting the pointer to null.
  EXPECT_EQ(sched_job_delete(handle, &job, 1), TBS_ST_OK);
  EXPECT_EQ(job->job_id, 0U);
  sched_job_free_handle(handle, &job);
  EXPECT_EQ(job, nullptr);
  EXPECT_THAT(scheduler.job_names(), ElementsAre("renamed"));
}

TEST_F(Scheduler, ListsAndAccess) {
  uint32_t count = 0;
  sched_task_properties_t *tasks = nullptr;
  // Without a place for the count no list is handed out, since the caller could not tell its
  // length. Asking for the count alone is fine.
  EXPECT_EQ(sched_get_tasks(handle, nullptr, &tasks), TBS_ST_OK);
  EXPECT_EQ(tasks, nullptr);
  EXPECT_EQ(sched_get_tasks(handle, &count, nullptr), TBS_ST_OK);
  ASSERT_EQ(sched_get_tasks(handle, &count, &tasks), TBS_ST_OK);
  EXPECT_EQ(words(count, tasks[1].name), words(2, "scrub"));
  sched_free_tasks(handle, count, &tasks);

  strutl_flag_item_t *perms = nullptr;
  tbs_acl_generic_map_t map{};
  EXPECT_EQ(sched_get_app_perms(handle, nullptr, &count, nullptr), TBS_ST_OK);
  ASSERT_EQ(sched_get_app_perms(handle, &perms, &count, &map), TBS_ST_OK);
  EXPECT_EQ(words(count, perms[1].name, map.all), words(2, "change", 3));
  sched_free_app_perms(handle, &perms, count, &map);
  EXPECT_EQ(map.all, 0U);

  // User 500 gets the rights 1 and 2, as bits in the 3. It is the only entry, so the caller's own
  // check for right 2 is refused below.
  tbs_acl_entry_t entry{TBS_ACL_USER, 500, 3};
  tbs_acl_t list{1, &entry};
  tbs_acl_h_t fetched = nullptr;
  EXPECT_EQ(sched_set_acl(handle, &list), TBS_ST_OK);
  ASSERT_EQ(sched_get_acl(handle, &fetched), TBS_ST_OK);
  EXPECT_EQ(fetched->entries[0].sid, 500U);
  xdr_free(as_xdrproc(xdr_tbs_acl_h_t), &fetched);
  EXPECT_EQ(sched_check_acc(handle, 2), TBS_ST_NO_ACCESS);

  time_t now = 0;
  // Starts at -1, so that a 0 in the result must have been written by the call.
  int32_t changed[2] = {-1, -1};
  char name[9] = "xxxxxxxx";
  // TBS_ST_OK is 0, so the statuses joined by | equal it only when each call succeeded.
  EXPECT_EQ(sched_get_time(handle, &now) | sched_has_info_changed(handle, &changed[0]) |
                sched_job_has_info_changed(handle, nullptr, &changed[1]),
            TBS_ST_OK);
  // A size of 0 at the last byte must write nothing, so name[8] stays 0. A size of 8 then takes
  // seven letters and the terminator, "Nightly".
  EXPECT_EQ(sched_task_id_to_name(handle, TestScheduler::kBackup, 0, name + 8) |
                sched_task_id_to_name(handle, TestScheduler::kBackup, 8, name),
            TBS_ST_OK);
  EXPECT_EQ(words(now, changed[0], changed[1], name, name[8]), words(1930829400, 1, 0, "Nightly", 0));
}

TEST_F(Scheduler, FailedCallWritesNothing) {
  sched_job_h_t job = nullptr;
  const sched_job_rw_properties_t settable = daily_job();
  // This reply does not decode into a job, so the call fails and job has to stay null, as checked
  // further down.
  broker.script(SCHED_PROC_JOB_CREATE, {0, 1, 5, 1});
  EXPECT_EQ(sched_job_create(handle, &settable, &job, nullptr), TBS_ST_RPC_FAILED);

  broker.stay_silent(SCHED_PROC_GET_TIME);
  sched_change_timeout(nullptr, 3, 0);
  const time_t start = time(nullptr);
  EXPECT_EQ(sched_get_time(handle, nullptr), TBS_ST_RPC_FAILED);
  // The call waits out the three seconds set above, once: neither a default time nor a second try
  // may change the sum.
  EXPECT_EQ(time(nullptr) - start, 3);
  EXPECT_THAT(messages(), EndsWith("Error: sched_get_time_V2: RPC: Timed out\n"));

  broker.revive();
  // A handle that has timed out stays unusable even when the broker answers again. Freeing it and
  // getting a new one restores the service, as the last line shows.
  for (int call = 0; call < 4; ++call) EXPECT_EQ(sched_job_lookup_by_id(handle, 1, &job), TBS_ST_RPC_FAILED);
  EXPECT_EQ(job, nullptr);
  sched_free_handle(&handle);
  EXPECT_EQ(sched_get_time(handle, nullptr), TBS_ST_INVALID);
  EXPECT_EQ(sched_get_handle("alpha", &handle), TBS_ST_OK);
}

TEST_F(Scheduler, IdTexts) {
  const struct {
    // Leading blanks and trailing letters are passed over, so " 12abc" is 12. 4294967297 is one
    // more than 32 bits can count to from zero plus one, and is refused instead of wrapping to 1.
    // "-2" is refused as a job id but wraps to UINT32_MAX - 1 as a task id.
    const char *text;
    // An empty optional stands for a refused text, after which the id must still be 0.
    std::optional<uint32_t> job, task;
  } cases[] = {{" 12abc", 12, 12},
               {"4294967295", UINT32_MAX, UINT32_MAX},
               {"4294967297"},
               {"-2", std::nullopt, UINT32_MAX - 1},
               {"x1"},
               {""}};
  for (const auto &expected : cases) {
    uint32_t ids[2] = {};
    EXPECT_EQ(sched_job_id_from_str(nullptr, expected.text, &ids[0]), expected.job ? TBS_ST_OK : TBS_ST_FAILED);
    EXPECT_EQ(sched_task_id_from_str(nullptr, expected.text, &ids[1]), expected.task ? TBS_ST_OK : TBS_ST_FAILED);
    EXPECT_THAT(ids, ElementsAre(expected.job.value_or(0), expected.task.value_or(0))) << expected.text;
  }
  EXPECT_THAT(messages(), EndsWith("Error: Not a job id string \"\".\nError: Not a task id string \"\".\n"));
}

TEST_F(Scheduler, StandAloneTransport) {
  char error[SCHED_ERROR_TEXT_SIZE] = "";
  int status = 0;
  // An unknown host gives no client. The reason goes to the caller's buffer and is also printed,
  // with "Error: " in front and a line end behind.
  EXPECT_EQ(sched_open_service("nowhere", nullptr, nullptr, nullptr, nullptr, error, &status), nullptr);
  EXPECT_EQ(words(status, error), words(-1, "SCHED: RPC: Unknown host"));
  EXPECT_EQ(messages(), "Error: SCHED: RPC: Unknown host\n");

  const ks_sockaddr_storage_t address = make_address("127.0.0.2", sandbox.port());
  int fd = -1;
  sched_clnt = ks_clnttcp_create_sockaddr(&address.sa, KESP_PROGRAM, KESP_PROGRAM_VERSION, &fd, 0, 0);
  // With a null handle the change acts on the global sched_clnt, which is why that has to be set
  // first.
  sched_change_timeout(nullptr, 7, 0);
  timeval timeout{};
  clnt_control(sched_clnt, CLGET_TIMEOUT, &timeout);
  EXPECT_EQ(timeout.tv_sec, 7);

  sched_get_time_V2_over request{};
  sched_get_time_V2_back reply{};
  ASSERT_EQ(sched_get_time_V2(&request, sched_clnt, &reply, &sched_timeout), RPC_SUCCESS);
  EXPECT_TRUE(sched_free_result(nullptr, as_xdrproc(xdr_sched_get_time_V2_back), &reply));
  // A null client is reported as a failed call and with a message.
  EXPECT_EQ(sched_get_time_V2(&request, nullptr, &reply, &sched_timeout), RPC_FAILED);
  EXPECT_THAT(messages(), StartsWith("Error: sched_get_time:Client Handle=(nil)!"));
  sched_close_transport(nullptr);
  EXPECT_EQ(sched_clnt, nullptr);
  // One socket remains open, so closing the transport has closed the one made in this test.
  EXPECT_EQ(open_sockets(), 1);
}

}  // namespace
}  // namespace dorvik::test
