#include "system/signals_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>

namespace quavix::os {
namespace {

volatile std::sig_atomic_t stop_signal = 0;

// The self-pipe: polled by the program's thread, written by handlers and the writer. Both ends
// never block: a full pipe already holds a wake-up.
std::array<int, 2> wake_pipe = {-1, -1};

extern "C" void OnStop(int signal) {
  if (stop_signal == 0) stop_signal = signal;
  WakeProgram();
}

void DrainWakePipe() {
  std::array<char, 64> bytes{};
  while (read(wake_pipe[0], bytes.data(), bytes.size()) > 0) {
  }
}

}  // namespace

void IgnoreStreamSignals() {
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
  static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
}

void InitSignals() {
  // Without the pipe, a signal still breaks a wait that has begun; only one that comes just
  // before it waits for the next input.
  std::array<int, 2> ends = {-1, -1};
  if (pipe(ends.data()) == 0) {
    // A standard stream that is closed must stay closed: the pipe goes above them.
    for (std::size_t i = 0; i < ends.size(); ++i) {
      wake_pipe[i] = fcntl(ends[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      close(ends[i]);
      static_cast<void>(fcntl(wake_pipe[i], F_SETFL, O_NONBLOCK));
    }
  }
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) InstallHandler(signal, OnStop);
}

int StopSignal() { return stop_signal; }

bool IsIgnored(int signal) {
  struct sigaction found {};
  return sigaction(signal, nullptr, &found) == 0 && found.sa_handler == SIG_IGN;
}

namespace {

bool InstallHandlerWith(int signal, void (*handler)(int), int flags) {
  if (IsIgnored(signal)) return false;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (const int stop : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, stop);
  action.sa_flags = flags;
  return sigaction(signal, &action, nullptr) == 0;
}

// The stack of the handlers of ending signals: a fault may come from an overflow of the usual one.
alignas(16) std::array<char, std::size_t{64} * 1024> ending_stack;

}  // namespace

bool InstallHandler(int signal, void (*handler)(int)) {
  return InstallHandlerWith(signal, handler, 0);
}

bool InstallRestartingHandler(int signal, void (*handler)(int)) {
  return InstallHandlerWith(signal, handler, SA_RESTART);
}

void InstallOnEndingSignals(void (*handler)(int)) {
  stack_t stack{};
  stack.ss_sp = ending_stack.data();
  stack.ss_size = ending_stack.size();
  const int flags = sigaltstack(&stack, nullptr) == 0 ? SA_ONSTACK : 0;
  static constexpr int kSignals[] = {
    SIGQUIT,
    SIGABRT,
    SIGALRM,
    SIGUSR1,
    SIGUSR2,
    SIGXCPU,
    SIGVTALRM,
    SIGPROF,
    SIGSYS,
    SIGSEGV,
    SIGBUS,
    SIGFPE,
    SIGILL,
    SIGTRAP,
#ifdef SIGIO
    SIGIO,
#endif
#if defined(SIGPOLL) && (!defined(SIGIO) || SIGPOLL != SIGIO)
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
  };
  for (const int signal : kSignals) InstallHandlerWith(signal, handler, flags);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
    InstallHandlerWith(signal, handler, flags);
  }
#endif
}

void WakeProgram() {
  const int saved = errno;
  const char byte = 0;
  // A full pipe holds a wake-up already. (GCC warns of a result cast to void, not of one kept.)
  [[maybe_unused]] const ssize_t written = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

Wait WaitFor(int fd, Ready ready, std::chrono::milliseconds timeout) {
  const short events = ready == Ready::kToRead ? POLLIN : POLLOUT;
  std::array<pollfd, 2> fds = {{{wake_pipe[0], POLLIN, 0}, {fd, events, 0}}};
  const int n = poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));
  if (n == 0) return Wait::kTimedOut;
  // A handler that broke the poll has written into the pipe too.
  if ((n < 0 && errno == EINTR) || (n > 0 && fds[0].revents != 0)) {
    DrainWakePipe();
    return Wait::kWoken;
  }
  return Wait::kReady;
}

void RaiseAsIfUnhandled(int signal) {
  static_cast<void>(std::signal(signal, SIG_DFL));
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  static_cast<void>(std::raise(signal));
}

}  // namespace quavix::os
