#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kesp_base.h"
#include "platform/common/scope.h"
#include "sched_c_clnt.h"
#include "sched_utl.h"
#include "sched_utl_parse.h"
#include "sched_xdr.h"
#include "tbs_status.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/memory_scheduler.h"
#include "tests/support/scheduler_fixture.h"
#include "tests/support/words.h"

namespace dorvik::test {
namespace {

// The outputs of a job parse. They start out as values that no parse would write: addresses of its own.
struct ParsedJobs {
  ParsedJobs(sched_h_t *handle, const std::string &path)
      : status(sched_utl_parse_job_properties(handle, path.c_str(), &count, &jobs, &extras)) {
    if (status != TBS_ST_OK) {
      EXPECT_TRUE(count == 999 && jobs == &no_jobs && extras == &no_extras);
    }
  }
  DORVIK_NOT_COPYABLE(ParsedJobs);
  ~ParsedJobs() {
    if (jobs != &no_jobs) sched_free_jobs(nullptr, count, &jobs);
    if (extras != &no_extras) sched_utl_free_extra_job_infos(nullptr, count, &extras);
  }

  sched_job_properties_t no_jobs{};
  char *no_extras = nullptr;
  uint32_t count = 999;
  sched_job_properties_t *jobs = &no_jobs;
  char **extras = &no_extras;
  kesp_status_t status;
};

class SchedulerText : public SchedulerTest {
 protected:
  ParsedJobs parse(const std::string &contents) const { return {handle, sandbox.write("jobs", contents)}; }

  // The tasks as they print, or the status.
  std::string reprint_tasks(const std::string &contents) {
    sched_task_properties_t no_tasks{};
    uint32_t count = 999;
    sched_task_properties_t *tasks = &no_tasks;
    const kesp_status_t status =
        sched_utl_parse_task_properties(handle, sandbox.write("tasks", contents).c_str(), &count, &tasks);
    EXPECT_EQ(count == 999 && tasks == &no_tasks, status != TBS_ST_OK);
    if (tasks != &no_tasks) {
      for (uint32_t i = 0; tasks != nullptr && i < count; ++i) sched_utl_print_task_properties(&tasks[i]);
      sched_free_tasks(handle, count, &tasks);
    }
    return messages() + (status != TBS_ST_OK ? std::to_string(status) : "");
  }
};

bool equal(const sched_job_properties_t &a, const sched_job_properties_t &b) {
  int same = -1;
  return sched_utl_equal_job_rw_properties(nullptr, SCHED_JOB_RW(&a), SCHED_JOB_RW(&b), &same) == TBS_ST_OK &&
         same == 1;
}

// A valid job with further lines, which begin at line 5.
std::string job_with(const std::string &lines, const std::string &name = "job") {
  return "Job.Begin\nJob.Name: " + name + "\nJob.Task: 7\nJob.Schedule.Daily.Frequency: 1\n" + lines + "Job.End\n";
}

constexpr char kEveryKind[] = R"(# One job of each kind.

job.begin
  JOB.NAME: first
  Job.Description.Begin:
  indented

# not a comment, 100%s
  Job.Description.End:
  Job.Schedule.Monthly.Frequency: 0x10
  Job.Schedule.Monthly.Day: last WEEKENDDAY
  Job.Schedule.StartDate: 2031-03-09
  Job.Schedule.LastDate: startdate
  Job.Schedule.FirstStartTime: 7:5:3
  Job.Schedule.StartTimeRestartFrequency: 01:00:00
  Job.Schedule.LastStartTime: 00:00:00
  Job.Task: "Nightly Backup"
  Job.Args: -v "two words" 'say "hi"' back\\slash "" "line\nbreak"
  Job.NotifyInfo.OnEvents: JobBegin, jobendfail,0x201
  Job.NotifyInfo.Using: email
  Job.NotifyInfo.Recipients: a@x,b@y
  Job.NotifyInfo.OnEvents: JobDeleted
  Job.NotifyInfo.Using: email
  Job.NotifyInfo.Recipients:
  Job.RunCntl.Anything: 5
Job.End
Job.Begin
  Job.Name: " second job "
  Job.Schedule.Monthly.Frequency: 010
  Job.Schedule.Monthly.Day: 31
  Job.Task: scrub
  Job.DeleteWhenCompleted: true
Job.RunControl.MaxRunTime: 90 sec
Job.End
Job.Begin
  Job.Name: weekly
  Job.Schedule.Weekly.Frequency: 10
  Job.Schedule.Weekly.Days: Mon,Sun
  Job.Schedule.LastDate: <now>
  Job.Task: 8
Job.End
Job.Begin
  Job.Name: daily
  Job.Schedule.Daily.Frequency: 1
  Job.Task: 8
Job.End
Job.Begin
  Job.Name: sequential
  Job.Schedule.Sequential.FollowsJob: 2
  Job.Task: 8
Job.End
)";

TEST_F(SchedulerText, JobsGoFromFileToSchedulerToTextAndBack) {
  const ParsedJobs original = parse(kEveryKind);
  ASSERT_EQ(original.count, 5U) << messages();
  const sched_job_properties_t &first = original.jobs[0];
  EXPECT_STREQ(first.description, "  indented\n\n# not a comment, 100%s\n");
  EXPECT_EQ(encode(xdr_sched_schedule_t, first.schedule),
            words(1, 1930780800, 1930780800, 25503, 86399, 3600, 16, 1, 5, 9));
  EXPECT_THAT(std::vector<std::string>(first.argv, first.argv + first.argc),
              ElementsAre("-v", "two words", "say \"hi\"", "back\\slash", "", "line\nbreak"));
  EXPECT_EQ(encode(xdr_sched_notify_info_t, first.notify[0]), words(0x213, 1, 2, 1, "a@x", 1, "b@y"));
  EXPECT_EQ(encode(xdr_sched_job_rw_properties_t, *SCHED_JOB_RW(&original.jobs[1])),
            words(1, " second job ", 0, 1, 1, 0, -1, 86399, 0, 8, 0, 31, 8, 0, 90, 1, 0));

  for (uint32_t i = 0; i < original.count; ++i)
    ASSERT_EQ(sched_job_create(handle, SCHED_JOB_RW(&original.jobs[i]), nullptr, nullptr), TBS_ST_OK);
  uint32_t count = 0;
  sched_job_properties_t *stored = nullptr;
  ASSERT_EQ(sched_get_jobs(handle, &count, &stored), TBS_ST_OK);
  stored[3].last_completion_info.started = 5;
  for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(sched_utl_print_job_props(handle, &stored[i]), TBS_ST_OK);
  sched_free_jobs(handle, count, &stored);

  const ParsedJobs restored = parse(messages());
  ASSERT_EQ(restored.count, 5U) << messages();
  EXPECT_EQ(restored.extras[0], nullptr);
  EXPECT_STREQ(restored.extras[4], " second job ");
  restored.jobs[4].schedule.u.sequential.follows_job = 2;
  for (uint32_t i = 0; i < 5; ++i) EXPECT_TRUE(equal(original.jobs[i], restored.jobs[i])) << i;
}

TEST_F(SchedulerText, PrintedJobIsExact) {
  char *strings[] = {text("a b"), text("c")};
  sched_notify_info_t notify{SCHED_EVENT_JOB_BEGIN | SCHED_EVENT_JOB_END_FAIL, 1, 2, strings};
  sched_job_properties_t job{text("my job"),
                             text("About it."),
                             {SCHED_WEEKLY, {.weekly = {{{1, 86400}, {SCHED_START_TIME_UNSET, 7322, 60}}, 2, 0x41}}},
                             TestScheduler::kBackup,
                             2,
                             strings,
                             90,
                             0,
                             1,
                             &notify,
                             1,
                             44,
                             SCHED_NEXT_RUN_NEVER,
                             {text("ann"), text("x"), text("h"), 10},
                             {nullptr, nullptr, nullptr, 20},
                             {nullptr, 30},
                             {text("77"), 40, 50, 255, text("out\n")}};
  EXPECT_EQ(sched_utl_print_job_props(handle, &job), TBS_ST_OK);
  const std::string printed = messages();
  EXPECT_EQ(printed, R"(Job.Begin
    # Job.Id: 44
    Job.Name: "my job"
    Job.Description.Begin:
About it.
    Job.Description.End:
    Job.Schedule.Weekly.Frequency: 2
    Job.Schedule.Weekly.Days: Mon,Sun
    Job.Schedule.StartDate: <now>
    Job.Schedule.LastDate: 1970-01-02
    Job.Schedule.FirstStartTime: 00:00:-1
    Job.Schedule.StartTimeRestartFrequency: 00:01:00
    Job.Schedule.LastStartTime: 02:02:02
    Job.DeleteWhenCompleted: FALSE
Job.RunControl.MaxRunTime: 90 sec
    # Job.Task: 7
    Job.Task: "Nightly Backup"
    Job.Args: "a b" c
    Job.NotifyInfo.OnEvents: JobBegin,JobEndFail
    Job.NotifyInfo.Using: email
    Job.NotifyInfo.Recipients: a b,c
    Job.Created: 1970-01-01T00:00:10+00:00 by ann@h
    Job.LastModified: 1970-01-01T00:00:20+00:00 by @
    Job.Predefined: TRUE
    Job.RunningStatus.ProcessId:)"
                     " "
                     R"(
    Job.RunningStatus.Started: 1970-01-01T00:00:30+00:00
    Job.NextRunTime: <schedule completed>
    Job.LastCompletionInfo.ProcessId: 77
    Job.LastCompletionInfo.Started: 1970-01-01T00:00:40+00:00
    Job.LastCompletionInfo.Ended: 1970-01-01T00:00:50+00:00
    Job.LastCompletionInfo.ExitStatus: 0xff
    Job.LastCompletionInfo.Messages.Begin:
out
    Job.LastCompletionInfo.Messages.End:
Job.End
)");
  EXPECT_EQ(parse(printed).count, 1U);

  const std::string long_user(600, 'u');
  job.created.user = text(long_user.c_str());
  EXPECT_EQ(std::strlen(sched_utl_www_to_str(nullptr, &job.created)), 511U);
  strings[1] = nullptr;
  job.schedule.kind = 9;
  kesp_status_t status = TBS_ST_OK;
  with_each_allocation_failing(
      [&] { status = sched_utl_print_job_props(handle, &job); },
      [&](bool failed) {
        EXPECT_EQ(status, failed ? TBS_ST_FAILED : TBS_ST_OK);
        const char *arguments = failed ? "Error: Unable to generate the \"Job.Args:\" property string.\nError: The "
                                         "problem args are:\narg[0]: \"a b\"\narg[1]: \"\"\n"
                                       : "Job.Args: \"a b\" \"\"\n";
        EXPECT_THAT(messages(), AllOf(HasSubstr("\nIllegal schedule kind specification \"9\".\n"), HasSubstr(arguments),
                                      EndsWith("Job.End\n")));
      });
}

TEST_F(SchedulerText, ArgumentsMayOutgrowTheLineBuffer) {
  // The first piece of the line ends just before the "#".
  const std::string first(1988, 'a');
  const ParsedJobs parsed = parse(job_with("Job.Args: " + first + " #second " + std::string(3000, 'c') + "\n"));
  ASSERT_EQ(parsed.count, 1U);
  EXPECT_THAT(std::vector<std::string>(parsed.jobs->argv, parsed.jobs->argv + parsed.jobs->argc),
              ElementsAre(first, "#second", std::string(3000, 'c')));
}

TEST_F(SchedulerText, RefusalsNameTheirLine) {
  const std::string events = "Job.NotifyInfo.OnEvents: JobBegin\n";
  const struct {
    std::string contents;
    int line;
    const char *reason;
  } cases[] = {
      {job_with("") + "\nJob.Start\n", 7, "Expected tag \"Job.Begin\"."},
      {"Job.Begin\n#" + std::string(2100, ' ') + "\n", 3, "Unexpected EOF."},
      {job_with("Job.Name; x\n"), 5, "Expected tag \"Job.Name;\"."},
      {job_with("Job.Name: \"\n"), 5, "Quoted string is missing a terminating quote."},
      {job_with("Job.Task: 7\n"), 5, "Conflict: Task was already specified."},
      {job_with("Job.Predefined:\n"), 5, "Missing Boolean specifier."},
      {job_with("Job.DeleteWhenCompleted: yes\n"), 5, "Illegal Boolean specifier \"yes\"."},
      {job_with("Job.Args: a\nJob.Args: b\n"), 6, "Task argument list was already specified."},
      {job_with("Job.Args: 'a\n"), 5, "Malformed task argument list."},
      {job_with("Job.RunControl.MaxRunTime: 5 min\n"), 5, "Illegal unsigned integer value."},
      {job_with("Job.Schedule.StartDate:\n"), 5, "Missing Date specifier."},
      {job_with("Job.Schedule.LastDate: soon\n"), 5, "Illegal Date specifier \"soon\"."},
      {job_with("Job.Schedule.LastDate: 2099-12-31\n"), 5, "Illegal Date specifier \"2099-12-31\"."},
      {job_with("Job.Description.Text:\n"), 5, "Expected tag \"Job.Description.Begin:\"."},
      {"Job.Begin\nJob.Schedule.Hourly.\n", 2, "Expected tag \"Job.Schedule.Hourly.\"."},
      {"Job.Begin\nJob.Schedule.Sequential.After:\n", 2, "Expected tag \"Job.Schedule.Sequential.FollowsJob:\"."},
      {job_with("Job.Schedule.FirstStartTime: 24:00:00\n"), 5,
       "Illegal Hours-Minutes-Seconds specifier \" 24:00:00\"."},
      {job_with("Job.Schedule.LastStartTime: 00:00:-1\n"), 5, "Illegal Hours-Minutes-Seconds specifier \" 00:00:-1\"."},
      {job_with("Job.Schedule.LastDate: <now>\nJob.Schedule.StartDate: <now>\n"), 6, "Schedule already specified."},
      {"Job.Begin\nJob.Schedule.Daily.Frequency: 4294967297\n", 2, "Illegal unsigned integer value."},
      {"Job.Begin\nJob.Schedule.Weekly.Days: Mon\n", 2, "Expected tag \"Job.Schedule.Weekly.Frequency:\"."},
      {"Job.Begin\nJob.Schedule.Weekly.Frequency: 1\nJob.Schedule.Weekly.Days: Mon,Mo\n", 3,
       "Illegal Day of Week Set specification \"Mon,Mo\"."},
      {"Job.Begin\nJob.Schedule.Monthly.Frequency: 1\nJob.Schedule.Monthly.Day: Last\n", 3,
       "Illegal day specification."},
      {job_with("Job.NotifyInfo.OnEvents: <none>\n"), 5, "Illegal notify event mask string \"<none>\"."},
      {job_with(events + "Job.NotifyInfo.Using: fax\n"), 6, "Illegal notify delivery mask string \"fax\"."},
      {job_with("Job.Description.Begin:\n" + std::string(254, 'd') + "\n\n"), 7,
       "Exceeded maximum job description size (256)."},
      {job_with("Job.LastCompletionInfo.ProcessId:\nJob.LastCompletionInfo.Started:\nJob.LastCompletionInfo.Ended:\n"),
       8, "Expected tag \"Job.LastCompletionInfo.ExitStatus:\"."},
  };
  for (const auto &expected : cases) {
    EXPECT_EQ(parse(expected.contents).status, TBS_ST_FAILED);
    EXPECT_EQ(messages(), "Error: Syntax error on line " + std::to_string(expected.line) +
                              ".\nError: " + expected.reason + "\nError: Problem in Job Definitions.\n");
  }
}

TEST_F(SchedulerText, FailuresThatAreNoSyntaxErrors) {
  const std::string unknown_task = job_with("") + "Job.Begin\nJob.Task: gone\nJob.End\n" + job_with("", "later");
  const struct {
    std::string path;
    kesp_status_t status;
    const char *reason;
  } cases[] = {
      {sandbox.write("a", unknown_task), TBS_ST_NOT_FOUND, "Unable to lookup task \"gone\": not found."},
      {sandbox.write("b", "Job.Begin\nJob.Name: x\nJob.Args: a\nJob.End\n"), TBS_ST_INVALID,
       "Illegal schedule kind specification \"0\"."},
      {sandbox.write("c", job_with("Job.Id: x\n")), TBS_ST_FAILED, "Not a job id string \"x\"."},
      {sandbox.path("missing"), TBS_ST_NO_FILE, "missing\": No such file or directory."},
      {sandbox.path("host"), tbs_errno2status(EISDIR), "host\": Is a directory."},
      {std::string(1024, '/') + sandbox.path("a"), TBS_ST_TOO_LONG, "a\": File name too long."},
  };
  for (const auto &expected : cases) {
    EXPECT_EQ(ParsedJobs(handle, expected.path).status, expected.status);
    EXPECT_THAT(messages(), EndsWith(std::string(expected.reason) + "\nError: Problem in Job Definitions.\n"));
  }

  const std::string path = sandbox.write(
      "jobs", std::string(kEveryKind) +
                  "Job.Begin\nJob.Name: n\nJob.Task: 7\nJob.Schedule.Sequential.FollowsJob: daily\nJob.End");
  kesp_status_t status = TBS_ST_OK;
  trace(1);
  with_each_allocation_failing([&] { status = ParsedJobs(handle, path).status; },
                               [&](bool failed) {
                                 EXPECT_EQ(status, failed ? TBS_ST_NO_STORAGE : TBS_ST_OK);
                                 EXPECT_THAT(messages(),
                                             StartsWith(failed ? "malloc failed at lib/kesp/sched_utl_parse:" : ""));
                               });
}

TEST_F(SchedulerText, DuplicatesAreReportedAndSkipped) {
  std::string contents = job_with("Job.Id: 1\n", "a") + job_with("Job.Id: 2\n", "b") +
                         job_with("Job.Id: 2\nJob.Args: x\n", "a") + job_with("Job.Id: 1\n", "b");
  for (int n = 0; n < 200; ++n) contents += job_with("", "n" + std::to_string(n));
  const ParsedJobs parsed = parse(contents);
  EXPECT_EQ(messages(),
            "Error: Duplicate job name \"a\" detected in job definition ending on line 19.\nIgnoring job definition.\n"
            "Error: Duplicate job id 1 detected in job definition ending on line 25.\nIgnoring job definition.\n");
  ASSERT_EQ(parsed.count, 202U);
  EXPECT_EQ(parsed.jobs[2].argc, 0U);
  EXPECT_EQ(parsed.extras[201], nullptr);

  const ParsedJobs none = parse("\n# nothing\n");
  EXPECT_TRUE(none.count == 0 && none.jobs == nullptr && none.extras == nullptr);
}

TEST_F(SchedulerText, Tasks) {
  const auto task = [](const std::string &id, const std::string &name, const std::string &more = "") {
    return "Task.Begin\n    Task.Id: " + id + "\n    Task.Name: \"" + name + "\"\n    Task.Pathname: \"/bin/a b\"\n" +
           more + "Task.End\n";
  };
  const std::string both = task("4000000000", "a", "    Task.UIInfo: \"ui\"\n") + task("2", "b");
  EXPECT_EQ(reprint_tasks(both), both);
  EXPECT_EQ(
      reprint_tasks(task("1", "a") + task("1", "b", "Task.UIInfo: x\n") + task("3", "a") + task("4", "c")),
      "Error: Duplicate task id 1 detected in task definition ending on line 11.\nIgnoring task definition.\n"
      "Error: Duplicate task name \"a\" detected in task definition ending on line 16.\nIgnoring task definition.\n" +
          task("1", "a") + task("4", "c"));

  const std::string failed = "Error: Problem parsing task definitions.\n1001";
  EXPECT_EQ(reprint_tasks(both + task("0", "c")),
            "Error: Syntax error on line 16.\nError: Illegal Task Id specified.\n" + failed);
  EXPECT_EQ(reprint_tasks(task("x", "c")), "Error: Not a task id string \"x\".\n" + failed);
  EXPECT_EQ(reprint_tasks("Task.Begin\nTask.Name: a\n"),
            "Error: Syntax error on line 2.\nError: Expected tag \"Task.Id:\".\n" + failed);
  const sched_task_properties_t with_credentials{1, text("a"), nullptr, text("/p"), {3, 2, text("id")}};
  sched_utl_print_task_properties(&with_credentials);
  EXPECT_EQ(reprint_tasks(messages()), "Error: NYI: Task.RunAsCredentials\n" + failed);
}

}  // namespace
}  // namespace dorvik::test
