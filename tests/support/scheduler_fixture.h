/*
 * Gives each test a broker, a scheduler and an open handle, which are set up in that order.
 */
#pragma once

#include <gtest/gtest.h>

#include "sched_c_clnt.h"
#include "sched_utl_parse.h"  // IWYU pragma: export
#include "sched_xdr.h"
#include "tbs_status.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/memory_scheduler.h"
#include "tests/support/words.h"

namespace dorvik::test {

// `handle` leads to an empty scheduler on alpha.
class SchedulerTest : public LibraryTest {
 protected:
  SchedulerTest() { EXPECT_EQ(sched_get_handle("alpha", &handle), TBS_ST_OK); }
  // Runs before the members are destroyed, so the scheduler still serves while the handle is
  // freed.
  ~SchedulerTest() override { sched_free_handle(&handle); }

  // The task must be one that the scheduler knows, or creation is refused.
  static sched_job_rw_properties_t daily_job(const char *name = "job") {
    return {.name = text(name),
            .schedule = {SCHED_DAILY, {.daily = {{{1, 0}, {3600, 7200, 0}}, 1}}},
            .task_id = TestScheduler::kBackup};
  }

  TestBroker &broker = start_broker();
  TestScheduler scheduler{broker};
  sched_h_t *handle = nullptr;
};

}  // namespace dorvik::test
