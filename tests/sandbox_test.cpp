// The tests' own temporary folders: a test that is ended from outside, as by Ctrl-C, leaves none of them behind.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/common/scope.h"

namespace dorvik::test {
namespace {

namespace fs = std::filesystem;

// A child that makes a sandbox with a file two levels down, tells its root, and waits for the signal. A signal that the
// child ignores before is still ignored after: it would not tell its root otherwise.
TEST(TestFolders, GoWithAProcessThatASignalEnds) {
  const Sandbox parents;
  const struct {
    int ignored;
    int ending;
  } rows[] = {
      {0, SIGHUP},  {0, SIGINT},  {0, SIGQUIT}, {0, SIGTERM},  {0, SIGALRM},  {0, SIGUSR1},       {0, SIGUSR2},
      {0, SIGPIPE}, {0, SIGABRT}, {0, SIGXCPU}, {0, SIGRTMIN}, {0, SIGRTMAX}, {SIGUSR2, SIGTERM}, {SIGPIPE, SIGALRM},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(testing::Message() << "ignoring " << row.ignored << ", ended by " << row.ending);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const Descriptor reading(channel[0]);
    Descriptor writing(channel[1]);
    const pid_t child = fork();
    if (child == 0) {
      const rlimit no_core{};
      setrlimit(RLIMIT_CORE, &no_core);
      if (row.ignored != 0) std::signal(row.ignored, SIG_IGN);
      const Sandbox own;
      if (row.ignored != 0 && std::signal(row.ignored, SIG_IGN) != SIG_IGN) _exit(1);
      own.write("data/zunoconfig/setting", "1\n");
      const std::string root = own.path("");
      if (write(writing.get(), root.c_str(), root.size()) == static_cast<ssize_t>(root.size())) pause();
      _exit(1);
    }
    writing.reset();
    char root[4096];
    const ssize_t size = read(reading.get(), root, sizeof root);
    ASSERT_GT(size, 0);
    const fs::path made(std::string(root, static_cast<size_t>(size)));
    ASSERT_TRUE(fs::exists(made / "data/zunoconfig/setting"));

    kill(child, row.ending);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.ending) << status;
    EXPECT_FALSE(fs::exists(made));
    std::error_code ignored;
    fs::remove_all(made, ignored);
    EXPECT_TRUE(fs::exists(parents.path("host")));
  }
}

}  // namespace
}  // namespace dorvik::test
