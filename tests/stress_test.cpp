#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "kesp_clnt.h"
#include "rt.h"
#include "tbs_status.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "tests/support/workload.h"

namespace dorvik::test {
namespace {

constexpr uint32_t kThreads = 8;
constexpr int kOutages = 6;
constexpr int kRoundsPerPhase = 24;

// What one thread was told had been added.
struct Added {
  std::vector<uint32_t> views;
  std::vector<uint32_t> jobs;
};

class Stress : public LibraryTest {
 protected:
  Added work(uint32_t thread) {
    Added added;
    for (uint32_t number = thread; !stop; number += kThreads) {
      if (register_view(number) == TBS_ST_OK) added.views.push_back(number);
      look_up_view(number);
      change_and_read_setting(number);
      describe_host();
      if (create_job(number, true) == TBS_ST_OK) added.jobs.push_back(number);
      rt_dispatch(0);
      ++rounds;
      rounds.notify_all();
    }
    return added;
  }

  void let_threads_work() {
    for (int seen = rounds, target = seen + kRoundsPerPhase; seen < target; seen = rounds) rounds.wait(seen);
  }

  // With the broker down and everything released that the library keeps for later.
  long descriptors_at_rest() {
    host.broker.die();
    run_exit_handler();
    advance_clock(61);
    rt_dispatch(0);
    kesp_free_cached_handles();
    const long count = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    host.broker.revive();
    return count;
  }

  TestHost host{sandbox};
  std::atomic<bool> stop = false;
  std::atomic<int> rounds = 0;
};

TEST_F(Stress, ThreadsSurviveABrokerThatKeepsDying) {
  ASSERT_EQ(look_up_view(0), TBS_ST_NOT_FOUND);
  const long descriptors_before = descriptors_at_rest();

  std::vector<std::future<Added>> threads;
  for (uint32_t thread = 0; thread < kThreads; ++thread)
    threads.push_back(std::async(std::launch::async, [this, thread] { return work(thread); }));
  for (int outage = 0; outage < kOutages; ++outage) {
    let_threads_work();
    host.broker.die();
    // A datagram may have gone down with the broker: spare its sender the wait.
    eventfd_write(unanswered_requests_fd(), 1);
    let_threads_work();
    host.broker.revive();
    advance_clock(outage % 2 == 0 ? 5 : 61);
  }
  let_threads_work();
  stop = true;
  for (const std::future<Added> &thread : threads) thread.wait();

  for (eventfd_t unused = 0; eventfd_read(unanswered_requests_fd(), &unused) == 0;) {
  }
  advance_clock(6);
  const std::vector<std::string> jobs = host.scheduler.job_names();
  EXPECT_THAT(jobs, Not(IsEmpty()));
  for (std::future<Added> &thread : threads) {
    const Added added = thread.get();
    for (const uint32_t view : added.views) EXPECT_EQ(look_up_view(view), TBS_ST_OK) << view;
    for (const uint32_t job : added.jobs) EXPECT_THAT(jobs, testing::Contains(std::to_string(job)));
  }
  EXPECT_THAT((Words{register_view(UINT32_MAX), change_and_read_setting(1), describe_host(), create_job(1, false)}),
              testing::Each(TBS_ST_OK));
  EXPECT_THAT(messages(), HasSubstr("call failed"));
  EXPECT_EQ(descriptors_at_rest(), descriptors_before);
}

}  // namespace
}  // namespace dorvik::test
