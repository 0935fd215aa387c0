// usage: with_test_host PROGRAM
// Runs PROGRAM with the name of a test host as its argument, and with a temporary product root.
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "imsg.h"
#include "tests/support/sandbox.h"
#include "tests/support/test_host.h"
#include "tests/support/words.h"

using namespace dorvik::test;

int main(int argc, char **argv) try {
  if (argc != 2) throw std::invalid_argument("usage: with_test_host PROGRAM");
  setenv("TZ", "Europe/Berlin", 1);
  const Sandbox sandbox;
  // What the host's side has to say is not a part of the show.
  imsg_init_daemon(sandbox.path("log/host").c_str());
  const TestHost host(sandbox);
  std::printf("A test broker listens on %s:%d, with its files in %s\n\n", TestHost::kName, sandbox.port(),
              sandbox.path("").c_str());
  std::fflush(stdout);

  char *command[] = {argv[1], text(TestHost::kName), nullptr};
  pid_t child = 0;
  int status = -1;
  if (posix_spawn(&child, command[0], nullptr, nullptr, command, environ) != 0)
    throw std::runtime_error("cannot start the program");
  return waitpid(child, &status, 0) == child && status == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
} catch (const std::exception &failure) {
  std::fprintf(stderr, "%s\n", failure.what());
  return EXIT_FAILURE;
}
