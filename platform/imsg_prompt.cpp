#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "imsg.h"
#include "platform/common/scope.h"
#include "stg.h"

using namespace dorvik;

namespace {

constexpr size_t kAnswerSize = 8192;
constexpr int kNoKey = -1;

// A terminal drops what is typed beyond this, so a line of that length may have been cut.
constexpr size_t kTerminalLine = 4095;

// Reads byte by byte, so that no stream buffer keeps a copy. A line that does not fit is read to its end and refused.
bool read_secret_line(int fd, int cancel_key, char *line) {
  size_t length = 0;
  for (;;) {
    unsigned char c = 0;
    const ssize_t got = read(fd, &c, 1);
    if (got < 0 || (got == 0 && length == 0) || (got > 0 && c == cancel_key)) return false;
    if (got == 0 || c == '\n') break;
    if (length < kAnswerSize) line[length++] = static_cast<char>(c);
  }
  if (length == kAnswerSize) return false;
  line[length] = '\0';
  return true;
}

}  // namespace

int imsg_prompt_password(const char *prompt, char **answer) {
  Stored<char> line(static_cast<char *>(stg_malloc(kAnswerSize)));
  if (!line) return IMSG_PROMPT_FAILED;
  const Descriptor terminal(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  const int input = terminal ? terminal.get() : STDIN_FILENO;
  const int output = terminal ? terminal.get() : STDERR_FILENO;

  termios normal{};
  const bool interactive = tcgetattr(input, &normal) == 0;
  if (interactive) {
    // A signal would leave the terminal without echo, so the interrupt key ends the line instead.
    termios silent = normal;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ISIG);
    silent.c_cc[VEOL] = normal.c_cc[VINTR];
    if (tcsetattr(input, TCSAFLUSH, &silent) != 0) return IMSG_PROMPT_FAILED;
  }
  dprintf(output, "%s", prompt);
  const bool answered = read_secret_line(input, interactive ? normal.c_cc[VINTR] : kNoKey, line.get()) &&
                        (!interactive || std::strlen(line.get()) < kTerminalLine);
  // A password that was typed only in part must not reach the next reader.
  if (interactive) tcsetattr(input, answered ? TCSANOW : TCSAFLUSH, &normal);
  dprintf(output, "\n");

  if (!answered) {
    explicit_bzero(line.get(), kAnswerSize);
    return IMSG_PROMPT_FAILED;
  }
  *answer = line.release();
  return IMSG_PROMPT_ANSWERED;
}
