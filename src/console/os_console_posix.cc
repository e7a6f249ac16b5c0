#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/os_console.h"

namespace quavix::os {

const std::string_view kLineBreak = "\n";
const bool kCtrlZEndsLine = false;

void InitStreams() {
  // A reader that goes away must make the next write fail, to be reported like any other failed
  // write, instead of ending the process by a signal. Setting the action cannot fail here.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
}

bool StdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

std::ptrdiff_t ReadStdin(char* buffer, std::size_t size) {
  while (true) {
    const ssize_t n = read(STDIN_FILENO, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

bool WriteStdout(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void WriteStderr(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string LastErrorText() { return std::strerror(errno); }

std::string FirstArgument(int argc, char** argv) {
  // An empty argument is skipped, as a command line that quotes nothing holds no argument.
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') return argv[i];
  }
  return {};
}

void Exit(int status) { std::_Exit(status); }

}  // namespace quavix::os
