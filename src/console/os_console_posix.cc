#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/line_editor.h"
#include "console/os_console.h"

namespace quavix::os {
namespace {

// The signal that asked the program to end, set by its handler and met in ReadStdin.
volatile std::sig_atomic_t stop_signal = 0;
void (*write_out_on_stop)() = nullptr;
enum class Reader { kUnknown, kPlain, kEditor };
Reader reader = Reader::kUnknown;

extern "C" void OnStop(int signal) {
  if (stop_signal == 0) stop_signal = signal;
}

// Writes out the answers, gives the terminal back and ends by the signal itself, so that the
// caller sees it (a shell shows 130 for Ctrl-C).
[[noreturn]] void EndOnStop() {
  const int signal = stop_signal;
  write_out_on_stop();
  StopLineEditor();
  RaiseAsIfUnhandled(signal);
  std::_Exit(128 + signal);
}

}  // namespace

void RaiseAsIfUnhandled(int signal) {
  static_cast<void>(std::signal(signal, SIG_DFL));
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  static_cast<void>(std::raise(signal));
}

void InitStreams(void (*write_out)()) {
  // A reader that goes away must make the next write fail, to be reported like any other failed
  // write, instead of ending the process by a signal. Setting the action cannot fail here.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));

  // The handlers only note the signal. Without SA_RESTART a read that waits returns, and the
  // signal is met there, between two lines, where the buffer holds whole answers.
  write_out_on_stop = write_out;
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction found {};
    if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) {
      sigaction(signal, &stop, nullptr);
    }
  }
}

void LockOutput() {}
void UnlockOutput() {}

bool StdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

std::ptrdiff_t ReadStdin(char* buffer, std::size_t size) {
  // The editor is set up at the first read, so that an option touches no terminal.
  if (reader == Reader::kUnknown) {
    const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    reader = terminal && StartLineEditor() ? Reader::kEditor : Reader::kPlain;
  }
  while (true) {
    if (stop_signal != 0) EndOnStop();
    const std::ptrdiff_t n =
        reader == Reader::kEditor ? ReadEditedLine(buffer, size) : read(STDIN_FILENO, buffer, size);
    if (n >= 0 || (errno != EINTR && stop_signal == 0)) return n;
  }
}

int StopSignal() { return stop_signal; }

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

void Exit(int status) {
  StopLineEditor();
  std::_Exit(status);
}

}  // namespace quavix::os
