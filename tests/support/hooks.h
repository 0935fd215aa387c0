// The test program defines a few functions of the C library and of the platform itself, so that tests control the
// clock, the name service and the allocator while the libraries hold no switch for it.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "vnthread.h"

namespace dorvik::test {

// The clock stands still until it is moved. sleep() moves it, and so does a wait for a reply that a test broker has
// decided not to send: time-outs take no real time.
void advance_clock(double seconds);
void set_clock(time_t now);

// The name service knows numeric addresses and the names given here, and never asks the network. The host is called
// "testhost"; "localhost" and "testhost" are 127.0.0.1, and "alpha", "beta" and "gamma" are 127.0.0.2 to 127.0.0.4.
void set_host_addresses(const std::string &name, const std::vector<std::string> &addresses);
void set_host_error(const std::string &name, int getaddrinfo_error);

// Runs `operation` again and again, failing its first allocation, then its second, and so on until it makes no more.
// `check` runs after each round, with allocation working, and is told whether an allocation failed in that round.
void with_each_allocation_failing(const std::function<void()> &operation,
                                  const std::function<void(bool failed)> &check);

// Makes one call of gethostname, getsockname, clnt_dg_create or authunix_create fail, after `passing` that succeed.
void fail_call(const char *function, int passing = 0);

// How often a descriptor that was not open has been closed.
int bad_closes();

// Runs the handler that was last given to pfm_on_exit now, while the test can still see what it does.
void run_exit_handler();

// Calls `waiting` whenever a thread is about to wait for `mutex` because another thread holds it. Null ends the watch.
void watch_waits_for(vnthread_mutex_t *mutex, std::function<void()> waiting = {});

// What geteuid answers from now on.
void pretend_to_be_user(uid_t uid);

// The severity of each message printed since the last call, as one digit each: "0" information, "1" progress, ...
std::string severities();

}  // namespace dorvik::test
