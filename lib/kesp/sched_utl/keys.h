// The keys of the definition text, for its printer and its parser.
#pragma once

#include <cstdio>

namespace dorvik::key {

inline constexpr char kJobBegin[] = "Job.Begin";
inline constexpr char kJobEnd[] = "Job.End";
inline constexpr char kJobId[] = "Job.Id:";
inline constexpr char kJobName[] = "Job.Name:";
inline constexpr char kDescription[] = "Job.Description.";
inline constexpr char kDescriptionBegin[] = "Job.Description.Begin:";
inline constexpr char kDescriptionEnd[] = "Job.Description.End:";
inline constexpr char kDeleteWhenCompleted[] = "Job.DeleteWhenCompleted:";
inline constexpr char kMaxRunTime[] = "Job.RunControl.MaxRunTime:";
inline constexpr char kJobTask[] = "Job.Task:";
inline constexpr char kArgs[] = "Job.Args:";
inline constexpr char kOnEvents[] = "Job.NotifyInfo.OnEvents:";
inline constexpr char kUsing[] = "Job.NotifyInfo.Using:";
inline constexpr char kRecipients[] = "Job.NotifyInfo.Recipients:";
inline constexpr char kCreated[] = "Job.Created:";
inline constexpr char kLastModified[] = "Job.LastModified:";
inline constexpr char kPredefined[] = "Job.Predefined:";
inline constexpr char kNextRunTime[] = "Job.NextRunTime:";

inline constexpr char kMonthlyFrequency[] = "Job.Schedule.Monthly.Frequency:";
inline constexpr char kMonthlyDay[] = "Job.Schedule.Monthly.Day:";
inline constexpr char kWeeklyFrequency[] = "Job.Schedule.Weekly.Frequency:";
inline constexpr char kWeeklyDays[] = "Job.Schedule.Weekly.Days:";
inline constexpr char kDailyFrequency[] = "Job.Schedule.Daily.Frequency:";
inline constexpr char kFollowsJob[] = "Job.Schedule.Sequential.FollowsJob:";

// A prefix, and what follows it in the lines that all periodic schedules have.
inline constexpr char kSchedule[] = "Job.Schedule.";
inline constexpr char kStartDate[] = "StartDate:";
inline constexpr char kLastDate[] = "LastDate:";
inline constexpr char kFirstStartTime[] = "FirstStartTime:";
inline constexpr char kRestartFrequency[] = "StartTimeRestartFrequency:";
inline constexpr char kLastStartTime[] = "LastStartTime:";

// Three prefixes, and what follows them in the lines about a run.
inline constexpr char kRunningStatus[] = "Job.RunningStatus.";
inline constexpr char kLastCompletion[] = "Job.LastCompletionInfo.";
inline constexpr char kRunCompletion[] = "RunningJob.CompletionInfo.";
inline constexpr char kProcessId[] = "ProcessId:";
inline constexpr char kStarted[] = "Started:";
inline constexpr char kEnded[] = "Ended:";
inline constexpr char kExitStatus[] = "ExitStatus:";
inline constexpr char kMessagesBegin[] = "Messages.Begin:";
inline constexpr char kMessagesEnd[] = "Messages.End:";

inline constexpr char kTaskBegin[] = "Task.Begin";
inline constexpr char kTaskEnd[] = "Task.End";
inline constexpr char kTaskId[] = "Task.Id:";
inline constexpr char kTaskName[] = "Task.Name:";
inline constexpr char kPathname[] = "Task.Pathname:";
inline constexpr char kUiInfo[] = "Task.UIInfo:";
inline constexpr char kRunAs[] = "Task.RunAsCredentials:";

// A prefix and an ending as one key.
class Joined {
 public:
  Joined(const char *prefix, const char *ending) { std::snprintf(text_, sizeof text_, "%s%s", prefix, ending); }
  operator const char *() const { return text_; }  // NOLINT(google-explicit-constructor)

 private:
  char text_[64];
};

}  // namespace dorvik::key
