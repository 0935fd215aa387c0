#include "tests/support/fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <utility>

#include "imsg.h"
#include "kesp_base.h"
#include "kesp_clnt.h"
#include "sysutl.h"
#include "tbs_status.h"
#include "tests/support/broker.h"
#include "tests/support/hooks.h"
#include "vnthread.h"

namespace dorvik::test {

LibraryTest::LibraryTest() {
  sockets_at_start_ = open_sockets();
  setenv("TZ", "UTC", 1);
  imsg_init_daemon(sandbox.path("log/test").c_str());
}

LibraryTest::~LibraryTest() {
  EXPECT_EQ(bad_closes(), 0);
  EXPECT_TRUE(is_unlocked(kesp_call_lock));
}

TestBroker &LibraryTest::start_broker(const std::string &numeric_host) {
  return brokers_.emplace_back(numeric_host, sandbox.port());
}

Handle LibraryTest::acquire(const char *host, int32_t protocol) {
  kesp_handle_t *handle = nullptr;
  const kesp_status_t status = kesp_get_handle_proto(host, protocol, &handle);
  if (status != TBS_ST_OK) throw std::runtime_error(std::string("no handle: ") + tbs_strerror(status));
  return Handle(handle);
}

std::string LibraryTest::messages() {
  const std::string log = sandbox.read("log/test");
  return log.substr(std::exchange(messages_read_, log.size()));
}

void LibraryTest::trace(int level, const char *subsystems) {
  setenv("NORVANE_TRACE_VERBOSITY", std::to_string(level).c_str(), 1);
  setenv("NORVANE_TRACE_SUBSYS", subsystems, 1);
}

int LibraryTest::open_sockets() const {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    ks_sockaddr_storage_t local{};
    socklen_t size = sizeof local;
    if (getsockname(fd, &local.sa, &size) != 0 || local.sa.sa_family == AF_UNIX) continue;
    if (sysutl_sockaddr_get_port(&local.sa) != sandbox.port()) ++count;
  }
  return count - sockets_at_start_;
}

bool is_unlocked(vnthread_mutex_t &mutex) {
  const auto try_lock = [&mutex] { return pthread_mutex_trylock(&mutex) == 0 && pthread_mutex_unlock(&mutex) == 0; };
  return std::async(std::launch::async, try_lock).get();
}

bool in_child_process(const std::function<bool()> &body, const std::function<void()> &meanwhile) {
  const pid_t child = fork();
  if (child == 0) _exit(body() ? 0 : 1);
  if (meanwhile) meanwhile();
  int status = -1;
  return waitpid(child, &status, 0) == child && status == 0;
}

bool own_mounts() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace dorvik::test

int main(int argc, char **argv) {
  testing::InitGoogleMock(&argc, argv);
  if (!GTEST_FLAG_GET(list_tests) && GTEST_FLAG_GET(filter).find_first_of("*?:") != std::string::npos) {
    std::fputs("Each test needs a process of its own: run ctest, or name one test with --gtest_filter.\n", stderr);
    return EXIT_FAILURE;
  }
  return RUN_ALL_TESTS();
}
