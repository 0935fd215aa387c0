// The README's first program, run as its reader runs it, against a test broker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tbs_status.h"
#include "tests/support/broker.h"
#include "tests/support/fixture.h"
#include "tests/support/sandbox.h"
#include "tests/support/words.h"
#include "xdr_kesp.h"

namespace dorvik::test {
namespace {

using FirstProgram = LibraryTest;

// How the program ended, and what it printed: "exit 0", then its standard output, then its standard error.
std::string run_first(const Sandbox &sandbox, const char *host) {
  posix_spawn_file_actions_t actions;
  // One list of file actions is filled for both output streams and handed to a single spawn; the
  // strings it was built from need not outlive the loop body, because the add call copies the
  // path.
  posix_spawn_file_actions_init(&actions);
  for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
    // The descriptor number becomes part of the name: standard output (1) lands in "first.1" and
    // standard error (2) in "first.2", the two names read back at the end.
    const std::string file = sandbox.path("first." + std::to_string(fd));
    posix_spawn_file_actions_addopen(&actions, fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  char *argv[] = {text("first"), text(host), nullptr};
  pid_t child = 0;
  int status = -1;
  // The order of the tests matters. After a failed spawn, child may still be 0, and waitpid(0)
  // would wait for some other child of the process group. A program ended by a signal fails
  // WIFEXITED and counts as "did not run".
  const bool ran = posix_spawn(&child, FIRST_PROGRAM, &actions, nullptr, argv, environ) == 0 &&
                   waitpid(child, &status, 0) == child && WIFEXITED(status);
  posix_spawn_file_actions_destroy(&actions);
  if (!ran) return "did not run";
  return "exit " + std::to_string(WEXITSTATUS(status)) + "\n" + sandbox.read("first.1") + sandbox.read("first.2");
}

TEST_F(FirstProgram, SaysWhatAHostRunsOrWhichHostAndPortFailed) {
  TestBroker &broker = start_broker();
  const std::string port = std::to_string(sandbox.port());
  const struct {
    Words reply;
    std::string printed;
  } cases[] = {
      {ok_reply(1, "far", 0, 0, 1, "Plan", 0, 0, 0, 0, 0, 0), "exit 0\nfar runs Plan\n"},
      {refusal(TBS_ST_NOT_FOUND),
       "exit 1\nfirst: cannot describe 127.0.0.2 (broker port " + port + "): " + tbs_strerror(TBS_ST_NOT_FOUND) + "\n"},
  };
  for (const auto &expected : cases) {
    // Both rows share one broker, so the reply has to be set before the program starts.
    broker.serve(KESP_PROC_HOSTINFO, expected.reply);
    EXPECT_EQ(run_first(sandbox, "127.0.0.2"), expected.printed);
  }
}

}  // namespace
}  // namespace dorvik::test
