// Validation, comparison, and running a task once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "kesp_base.h"
#include "lib/kesp/wire.h"
#include "sched_c_clnt.h"
#include "sched_procedures.h"
#include "sched_utl.h"
#include "sched_xdr.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/memory_scheduler.h"
#include "tests/support/scheduler_fixture.h"
#include "tests/support/words.h"

namespace dorvik::test {
namespace {

using SchedulerRules = SchedulerTest;
using Job = sched_job_rw_properties_t;

constexpr sched_common_sched_t kCommon{{5, 5}, {86400, 86400, 86400}};

constexpr sched_schedule_t daily(sched_common_sched_t common, int32_t frequency = 1) {
  return {SCHED_DAILY, {.daily = {common, frequency}}};
}
constexpr sched_schedule_t weekly(int32_t frequency, uint32_t days) {
  return {SCHED_WEEKLY, {.weekly = {kCommon, frequency, days}}};
}
constexpr sched_schedule_t monthly(int32_t frequency, int32_t spec, int32_t first, int32_t second = 0) {
  return {SCHED_MONTHLY, {.monthly = {kCommon, frequency, spec, {.ordinal_day = {first, second}}}}};
}
constexpr sched_schedule_t after(uint32_t job) { return {SCHED_SEQUENTIAL, {.sequential = {job}}}; }

TEST_F(SchedulerRules, EachProblemHasItsBitAndMessage) {
  const Job taken = daily_job("taken");
  ASSERT_EQ(sched_job_create(handle, &taken, nullptr, nullptr), TBS_ST_OK);
  const struct {
    uint32_t bit;
    const char *message;
    sched_schedule_t schedule = daily(kCommon);
    const char *name = "job";
    sched_task_id_t task = TestScheduler::kBackup;
    sched_notify_info_t notify{0x3ff, 1};
  } cases[] = {
      {0, "", monthly(1, 1, 6, 11)},
      {0, "", weekly(1, 0x7f)},
      {0, "", after(1)},
      {0, "", daily({{1, 0}, {SCHED_START_TIME_UNSET, 0, 0}})},
      {.bit = 0x1, .message = "\"nil\" task id.", .task = 0},
      {.bit = 0x1, .message = "Unable to lookup task \"99\": invalid value or argument.", .task = 99},
      {0x2, "Invalid monthly frequency specification \"0\".", monthly(0, 0, 1)},
      {0x4, "Invalid day number in month specification \"32\".", monthly(1, 0, 32)},
      {0x8, "Invalid day of week ordinal specification \"0\".", monthly(1, 1, 0, 1)},
      {0x10, "Invalid day of week kind specification \"12\".", monthly(1, 1, 1, 12)},
      {0x20, "Invalid day kind specification \"2\".", monthly(1, 2, 1)},
      {0x40, "Invalid weekly frequency specification \"-1\".", weekly(-1, 1)},
      {0x80, "Invalid day of week set specification \"129\".", weekly(1, 0x81)},
      {0x100, "Invalid daily frequency specification \"0\".", daily(kCommon, 0)},
      {0x100, "First start time \"01:01:01\" must be earlier than last start time \"00:00:59\".",
       daily({{1, 0}, {3661, 59, 0}})},
      {0x200, "Job to follow (\"2\") doesn't exist.", after(2)},
      {0x400, "Illegal schedule kind specification \"5\".", {5}},
      {0x800, "Invalid restart frequency specification \"86401\".", daily({{1, 0}, {0, 0, 86401}})},
      {0x1000, "Invalid first start time specification \"86401\".", daily({{1, 0}, {86401, 0, 0}})},
      {0x2000, "Invalid last start time specification \"86401\".", daily({{1, 0}, {0, 86401, 0}})},
      {0x4000, "Invalid last date specification \"1970-01-01\".", daily({{90000, 1}, {}})},
      {.bit = 0x8000, .message = "Illegal notify event mask specification \"1024\".", .notify = {0x400, 1}},
      {.bit = 0x10000, .message = "Illegal notify delivery mask specification \"3\".", .notify = {2, 3}},
      {.bit = 0x20000, .message = "Job name must not be nil.", .name = ""},
      {.bit = 0x40000, .message = "Job name must be unique (\"taken\" is a duplicate of job 1).", .name = "taken"},
  };
  uint32_t mask = 0;
  for (const auto &expected : cases) {
    const Job job{.name = text(expected.name),
                  .schedule = expected.schedule,
                  .task_id = expected.task,
                  .notify_count = 1,
                  .notify = for_encoding(&expected.notify)};
    for (const int quiet : {0, 1}) {
      EXPECT_EQ(sched_utl_validate_job_rw_properties(handle, 0, &job, 1, quiet, &mask),
                expected.bit != 0 ? TBS_ST_INVALID : TBS_ST_OK);
      EXPECT_EQ(mask, expected.bit);
    }
    EXPECT_EQ(messages(), expected.bit != 0 ? std::string("Error: ") + expected.message + "\n" : "");
  }
  EXPECT_EQ(sched_utl_validate_job_rw_properties(handle, 1, &taken, 1, 0, &mask), TBS_ST_OK);

  const Job renamed = daily_job();
  EXPECT_EQ(sched_utl_validate_predef_job_rw_properties(nullptr, &taken, &renamed, 0, &mask), TBS_ST_INVALID);
  EXPECT_EQ(mask, 0x80000U);
  EXPECT_EQ(messages(), "Error: Not allowed to change various predefined job properties (job name).\n");
}

TEST_F(SchedulerRules, SchedulerThatCannotBeAskedIsReportedEvenWhenQuiet) {
  Job job = daily_job();
  ASSERT_EQ(sched_job_create(handle, &job, nullptr, nullptr), TBS_ST_OK);
  job.schedule = after(1);
  const std::pair<uint32_t, const char *> cases[] = {{SCHED_PROC_JOB_LOOKUP_BY_NAME, "job \"job\""},
                                                     {SCHED_PROC_JOB_LOOKUP_BY_ID, "followed job \"1\""},
                                                     {SCHED_PROC_TASK_EXISTS, "task \"7\""}};
  for (const auto &[procedure, subject] : cases) {
    broker.script(procedure, {TBS_ST_NO_ACCESS, 0});
    uint32_t mask = 9;
    EXPECT_EQ(sched_utl_validate_job_rw_properties(handle, 1, &job, 1, 1, &mask), TBS_ST_NO_ACCESS);
    EXPECT_EQ(mask, 0U);
    EXPECT_EQ(messages(), std::string("Error: Unable to lookup ") + subject + ": access denied.\n");
  }
}

TEST_F(SchedulerRules, EveryFieldTakesPartInTheComparison) {
  char *strings[] = {text("a"), text("b")};
  sched_notify_info_t notify{2, 1, 2, strings};
  for (const sched_schedule_t &schedule :
       {monthly(1, 0, 3), monthly(1, 1, 2, 3), weekly(1, 3), daily(kCommon), after(3)}) {
    const Job job{text("n"), text("d"), schedule, 7, 2, strings, 60, 1, 1, &notify};
    // Changes each word of the wire form in turn; those that still make a job make another one.
    const Words encoded = encode(xdr_sched_job_rw_properties_t, job);
    for (size_t i = 0; i < encoded.size(); ++i) {
      Words changed = encoded;
      changed[i] ^= 1U << 24;
      Decoded other(xdr_sched_job_rw_properties_t, changed);
      if (!other) continue;
      int equal = -1;
      sched_utl_equal_job_rw_properties(nullptr, &job, &*other, &equal);
      EXPECT_EQ(equal, encode(xdr_sched_job_rw_properties_t, *other) == encoded) << "word " << i;
    }
  }
}

// A poll's reply for a job that is waiting, is running, or has ended.
Words polled(time_t running, time_t ended = 0, uint32_t exit_status = 0, const char *output = nullptr) {
  const sched_job_properties_t job{.schedule = after(1),
                                   .running_status = {nullptr, running},
                                   .last_completion_info = {nullptr, ended, ended, exit_status, text(output)}};
  return words(0, 1, encode(xdr_sched_job_properties_t, job));
}

kesp_status_t run_now(const char *task = "scrub") {
  char *argv[] = {text("-v")};
  return sched_utl_run_job_now("alpha", task, "once", argv, 1);
}

TEST_F(SchedulerRules, RunNowReportsProgressAndOutcome) {
  const std::string waiting = "Waiting for job to start on host (\"alpha\").\n";
  const std::string running = "Job is running on host (\"alpha\"), waiting for it to finish.\n";
  const std::string no_access = "Error: Unable to get properties for job on host (\"alpha\"): access denied\n";
  const Words refused{TBS_ST_NO_ACCESS, 0};
  // The progress marks alone are of severity 1.
  const struct {
    std::vector<Words> polls;
    std::string printed;
    const char *severities;
  } cases[] = {
      {{polled(0), polled(0), polled(1), polled(1), polled(0, 2)},
       waiting + "." + running + "..\nJob completed successfully on host (\"alpha\").\n",
       "010100"},
      {{polled(0, 2, 0, "oops")},
       "Error: Job (\"scrub\") on host (\"alpha\") failed with status 0.\nError: Job output: oops\n",
       "66"},
      {{refused, refused, polled(1), refused, polled(0, 2, 3)},
       no_access + waiting + no_access + "." + running + no_access + "." + running +
           "Error: Job (\"scrub\") on host (\"alpha\") failed with status 3.\n",
       "606106106"},
  };
  for (const auto &expected : cases) {
    for (const Words &reply : expected.polls) broker.script(SCHED_PROC_JOB_GET_PROPERTIES, reply);
    severities();
    EXPECT_EQ(run_now(), TBS_ST_OK);
    EXPECT_EQ(messages(), expected.printed);
    EXPECT_EQ(severities(), expected.severities);
    EXPECT_THAT(scheduler.job_names(), IsEmpty());
  }
  Decoded created(xdr_sched_job_create_V2_over, broker.last(SCHED_PROC_JOB_CREATE).arguments);
  EXPECT_EQ(encode(xdr_sched_job_rw_properties_t, *created->props),
            words(1, "once", 0, 3, 1, 1, -1, 0, 0, 1, 8, 1, 1, "-v", 0, 0, 0));

  broker.script(SCHED_PROC_JOB_GET_PROPERTIES, polled(0, 2));
  broker.script(SCHED_PROC_JOB_DELETE, refused);
  EXPECT_EQ(run_now(), TBS_ST_OK);
  EXPECT_THAT(messages(), EndsWith("Error: Unable to delete completed job on host (\"alpha\"): access denied\n"));
}

TEST_F(SchedulerRules, RunNowReportsWhyItCouldNotStart) {
  const struct {
    uint32_t procedure;
    Words reply;
    const char *message;
  } cases[] = {
      {SCHED_PROC_CONTACT, {1001, 0, 0}, "Unable to connect to scheduler on host (\"alpha\").\n"},
      {SCHED_PROC_TASK_NAME_TO_ID,
       {1063, 0},
       "No access (ACL restricts you) to read scheduler database on host \"alpha\".\n"},
      {SCHED_PROC_TASK_NAME_TO_ID, {1002, 0}, "Unable to get id for task named \"scrub\".\n"},
      {SCHED_PROC_JOB_CREATE, {1063, 1, 5, 0}, "No access (ACL restrict you) to create job on host (\"alpha\").\n"},
      {SCHED_PROC_JOB_CREATE, {1072, 0, 0}, "invalid job properties specified.\n"},
      {SCHED_PROC_JOB_CREATE, {1062, 0, 0}, "Unable to run job on host (\"alpha\"): out of memory\n"},
  };
  for (const auto &expected : cases) {
    broker.script(expected.procedure, expected.reply);
    EXPECT_EQ(run_now(), expected.reply[0]);
    EXPECT_THAT(messages(), EndsWith(expected.message));
  }
}

TEST_F(SchedulerRules, RunNowGivesUpOnASchedulerThatHasDied) {
  std::promise<void> polling;
  broker.serve(SCHED_PROC_JOB_GET_PROPERTIES, [&polling, first = true](const Request & /*request*/) mutable {
    if (std::exchange(first, false)) polling.set_value();
    return polled(1);
  });
  auto outcome = std::async(std::launch::async, run_now, "scrub");
  polling.get_future().wait();
  broker.die();
  EXPECT_EQ(outcome.get(), TBS_ST_RPC_FAILED);
  EXPECT_THAT(messages(), EndsWith("Error: Too many failures trying to get properties for job on host (\"alpha\")\n"));
  EXPECT_THAT(scheduler.job_names(), ElementsAre("once"));
}

}  // namespace
}  // namespace dorvik::test
