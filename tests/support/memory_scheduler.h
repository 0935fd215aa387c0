// A job scheduler in memory, served by a test broker. Its jobs run only when asked to, and succeed at once.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/common/scope.h"
#include "sched_procedures.h"  // IWYU pragma: export
#include "sched_xdr.h"
#include "tests/support/broker.h"
#include "tests/support/words.h"

namespace dorvik::test {

class TestScheduler {
 public:
  // Its two tasks.
  static constexpr sched_task_id_t kBackup = 7;
  static constexpr sched_task_id_t kScrub = 8;

  // The scheduler serves until it goes, and takes the broker with it.
  explicit TestScheduler(TestBroker &broker);
  DORVIK_NOT_COPYABLE(TestScheduler);
  ~TestScheduler() { broker_.die(); }

  std::vector<std::string> job_names() const;

 private:
  struct Job {
    std::string name;
    Words settable;  // encoded
    Words utc_lifetime;
    uint32_t creator;
    time_t last_run;
  };

  void serve_jobs();
  void serve_runs();
  void serve_tasks_and_access();

  template <class Properties>
  Words create(const sched_h_t &caller, const Properties &properties);
  template <class Properties>
  Words change(sched_job_id_t id, const Properties &properties);
  Words properties_of(sched_job_id_t id) const;

  TestBroker &broker_;
  std::map<sched_job_id_t, Job> jobs_;
  sched_job_id_t last_id_ = 0;
  Words acl_{0};
};

}  // namespace dorvik::test
