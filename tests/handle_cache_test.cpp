/*
 * Exercises the client's cache of broker handles: sharing among holders, the limits on idle
 * handles and their sockets, and the timed sweep. Handles come from acquire as owning objects, so
 * one that is not stored is released at the end of its statement and becomes idle there. Time
 * moves only through advance_clock, and the effects are read from the number of open sockets, the
 * CONTACT requests that the broker received, and the timers that rt_dispatch reports as fired.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "kesp_clnt.h"
#include "rt.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/hooks.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

class HandleCache : public LibraryTest {
 protected:
  // Any number of names for one broker.
  static Handle acquire_host(int number, int32_t protocol = KESP_PROTO_UDP) {
    const std::string name = "host" + std::to_string(number);
    set_host_addresses(name, {"127.0.0.2"});
    return acquire(name.c_str(), protocol);
  }

  // A cached handle has its addresses: it is the only way to a host whose name no longer resolves.
  static bool is_cached(int number) {
    const std::string name = "host" + std::to_string(number);
    set_host_addresses(name, {"127.0.0.9"});
    kesp_handle_t *handle = nullptr;
    // The address has just been changed to one where these tests start no broker, so a handle can
    // come back only from the cache.
    kesp_get_handle_prim_proto(name.c_str(), KESP_PROTO_UDP, KESP_CRED_ANONYMOUS, 1, &handle);
    return Handle(handle) != nullptr;
  }

  TestBroker &broker = start_broker();
};

TEST_F(HandleCache, HoldersShareOneConnection) {
  set_host_addresses("ab", {"127.0.0.2"});
  const Handle first = acquire("ab", KESP_PROTO_TCP);
  const Handle second = acquire("ab", KESP_PROTO_TCP);
  EXPECT_EQ(first->cached, second->cached);
  EXPECT_EQ(first->cached->refcount, 2);
  EXPECT_EQ(open_sockets(), 1);
  EXPECT_EQ(first->cached->bucket, 0);

  start_broker("127.0.0.1");
  EXPECT_EQ(acquire("localhost")->cached->bucket, 3);
}

TEST_F(HandleCache, OnlyTwoIdleHandlesKeepTheirSocket) {
  const uint32_t uniquifier = acquire_host(0, KESP_PROTO_TCP)->cached->uniquifier;
  acquire_host(1);
  acquire_host(2);
  EXPECT_EQ(open_sockets(), 2);

  // Host 2 kept its socket and needs no new contact, so the count stays at 3. Host 0 lost its
  // socket, and its return makes the fourth contact, with a new uniquifier and the sequence
  // starting again from 0.
  acquire_host(2);
  EXPECT_EQ(broker.count(KESP_PROC_CONTACT), 3U);
  acquire_host(0, KESP_PROTO_TCP);
  EXPECT_EQ(broker.count(KESP_PROC_CONTACT), 4U);
  EXPECT_NE(broker.last(KESP_PROC_CONTACT).uniquifier(), uniquifier);
  EXPECT_EQ(broker.last(KESP_PROC_CONTACT).seq(), 0U);
  EXPECT_EQ(open_sockets(), 2);
}

TEST_F(HandleCache, OnlyFiveHandlesStayIdle) {
  for (int host = 0; host < 6; ++host) acquire_host(host);
  EXPECT_FALSE(is_cached(0));
  for (int host = 1; host < 6; ++host) EXPECT_TRUE(is_cached(host)) << host;
}

TEST_F(HandleCache, SweepTakesHandlesIdleForMoreThanAMinute) {
  const Handle held = acquire_host(0);
  acquire_host(1);
  // At exactly 60 seconds host 1 stays; at 61 the sweep takes it. Host 0 is held throughout and is
  // never idle.
  advance_clock(60);
  kesp_free_cached_handles();
  EXPECT_EQ(open_sockets(), 2);
  advance_clock(1);
  kesp_free_cached_handles();
  EXPECT_EQ(open_sockets(), 1);
  EXPECT_EQ(rt_dispatch(0), 1) << "the timer stays armed";
}

TEST_F(HandleCache, TimerFollowsTheOldestIdleHandle) {
  acquire_host(0);
  advance_clock(20);
  acquire_host(1, KESP_PROTO_TCP);

  // Host 0 is idle from second 0 and host 1 from second 20. The steps reach seconds 60, 61, 80, 81
  // and 681: the timer fires at 61 and 81, once for each host, and not again when nothing is idle.
  const struct {
    int wait;
    int timers_fired;
    int sockets_left;
  } steps[] = {{40, 0, 2}, {1, 1, 1}, {19, 0, 1}, {1, 1, 0}, {600, 0, 0}};
  for (const auto &step : steps) {
    advance_clock(step.wait);
    EXPECT_EQ(rt_dispatch(0), step.timers_fired);
    EXPECT_EQ(open_sockets(), step.sockets_left);
  }
}

TEST_F(HandleCache, TimerThatCannotBeArmedIsTriedAgain) {
  Handle handle = acquire();
  with_each_allocation_failing([&] { handle.reset(); }, [&](bool /*failed*/) { handle = acquire(); });
  EXPECT_THAT(messages(),
              testing::MatchesRegex("Error: Internal error in xdr/kesp .*\"rt_sched\" failed: operation failed.\n"));
  handle.reset();
  advance_clock(61);
  EXPECT_EQ(rt_dispatch(0), 1);
  EXPECT_EQ(open_sockets(), 0);
}

}  // namespace
}  // namespace dorvik::test
