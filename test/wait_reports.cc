// Loaded into the program through LD_PRELOAD, this tells the tests what the program waits for: it
// writes a line to the descriptor named by QUAVIX_WAIT_REPORTS right before each call that may
// wait on standard input or output, and another when the call has come back. A call is a read of
// standard input, a write of standard output, or a poll or select that may wait (on any
// descriptor). Each line is one write of "<thread> <what> <detail>\n":
//   r <size>   a read of standard input of up to <size> bytes begins
//   o <size>   a write of standard output of <size> bytes begins, where it has room
//   O <size>   the same where it has no room, so that the write waits (unless non-blocking)
//   w <fds>    a wait begins: "i" when it waits for standard input to be readable, "o" for
//              standard output to take more (each not ready as the wait begins), "-" for neither
//   e <result> the thread's call has come back, with <result> (bytes, or -1)
//   s <rows>x<columns>  the program has asked for its window's size and been given this
// A descriptor counts as standard input or output where it is the same pipe, file or terminal.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Write = ssize_t (*)(int, const void*, size_t);

const int report_fd = [] {
  const char* fd = getenv("QUAVIX_WAIT_REPORTS");
  return fd != nullptr ? atoi(fd) : -1;
}();

void Say(char what, const char* detail) {
  if (report_fd < 0) return;
  static const auto real_write = Next<Write>("write");
  const int saved = errno;
  char line[64];
  const int size = snprintf(line, sizeof line, "%ld %c %s\n",
                            static_cast<long>(syscall(SYS_gettid)), what, detail);
  [[maybe_unused]] const ssize_t written = real_write(report_fd, line, static_cast<size_t>(size));
  errno = saved;
}

void Report(char what, long detail) {
  char number[32];
  snprintf(number, sizeof number, "%ld", detail);
  Say(what, number);
}

void ReportWait(bool in, bool out) { Say('w', in && out ? "io" : in ? "i" : out ? "o" : "-"); }

// Whether `fd` is the same pipe, file or terminal as the standard stream `standard`.
bool Same(int fd, int standard) {
  if (fd == standard) return true;
  struct stat a {
  }, b{};
  if (fd < 0 || fstat(fd, &a) != 0 || fstat(standard, &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

template <typename Result>
Result Ended(Result result) {
  Report('e', static_cast<long>(result));
  return result;
}

// Whether a wait for `events` on `fd` would find it not ready yet, so that it waits for it.
bool NotReady(int fd, short events) {
  static const auto real_poll = Next<int (*)(pollfd*, nfds_t, int)>("poll");
  pollfd now{fd, events, 0};
  return real_poll(&now, 1, 0) == 0;
}

// A wait counts as one for standard input (output) where that is not ready as it begins: a wait
// that would come back at once waits for nothing.
bool WaitsFor(int fd, short events) {
  const int standard = events == POLLIN ? STDIN_FILENO : STDOUT_FILENO;
  return Same(fd, standard) && NotReady(fd, events);
}

void ReportPoll(const pollfd* fds, nfds_t count) {
  bool in = false, out = false;
  for (nfds_t i = 0; i < count; ++i) {
    in = in || ((fds[i].events & POLLIN) != 0 && WaitsFor(fds[i].fd, POLLIN));
    out = out || ((fds[i].events & POLLOUT) != 0 && WaitsFor(fds[i].fd, POLLOUT));
  }
  ReportWait(in, out);
}

void ReportSelect(int count, const fd_set* read, const fd_set* write) {
  bool in = false, out = false;
  for (int fd = 0; fd < count && fd < FD_SETSIZE; ++fd) {
    in = in || (read != nullptr && FD_ISSET(fd, read) && WaitsFor(fd, POLLIN));
    out = out || (write != nullptr && FD_ISSET(fd, write) && WaitsFor(fd, POLLOUT));
  }
  ReportWait(in, out);
}

bool Waits(const timespec* timeout) {
  return timeout == nullptr || timeout->tv_sec != 0 || timeout->tv_nsec != 0;
}

bool Waits(const timeval* timeout) {
  return timeout == nullptr || timeout->tv_sec != 0 || timeout->tv_usec != 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (!Same(fd, STDIN_FILENO)) return next(fd, buffer, size);
  Report('r', static_cast<long>(size));
  return Ended(next(fd, buffer, size));
}

extern "C" ssize_t __read_chk(int fd, void* buffer, size_t size, size_t buffer_size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk");
  if (!Same(fd, STDIN_FILENO)) return next(fd, buffer, size, buffer_size);
  Report('r', static_cast<long>(size));
  return Ended(next(fd, buffer, size, buffer_size));
}

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  static const auto next = Next<Write>("write");
  if (fd == report_fd || !Same(fd, STDOUT_FILENO)) return next(fd, bytes, size);
  // A write that finds no room waits, unless the descriptor is non-blocking, where it fails at
  // once and the program comes to wait in a poll instead.
  Report(NotReady(fd, POLLOUT) ? 'O' : 'o', static_cast<long>(size));
  return Ended(next(fd, bytes, size));
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto next = Next<int (*)(pollfd*, nfds_t, int)>("poll");
  if (timeout == 0) return next(fds, count, timeout);
  ReportPoll(fds, count);
  return Ended(next(fds, count, timeout));
}

extern "C" int __poll_chk(pollfd* fds, nfds_t count, int timeout, size_t size) {
  static const auto next = Next<int (*)(pollfd*, nfds_t, int, size_t)>("__poll_chk");
  if (timeout == 0) return next(fds, count, timeout, size);
  ReportPoll(fds, count);
  return Ended(next(fds, count, timeout, size));
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  static const auto next =
      Next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  if (!Waits(timeout)) return next(fds, count, timeout, mask);
  ReportPoll(fds, count);
  return Ended(next(fds, count, timeout, mask));
}

extern "C" int select(int count, fd_set* read, fd_set* write, fd_set* error, timeval* timeout) {
  static const auto next = Next<int (*)(int, fd_set*, fd_set*, fd_set*, timeval*)>("select");
  if (!Waits(timeout)) return next(count, read, write, error, timeout);
  ReportSelect(count, read, write);
  return Ended(next(count, read, write, error, timeout));
}

extern "C" int pselect(int count, fd_set* read, fd_set* write, fd_set* error,
                       const timespec* timeout, const sigset_t* mask) {
  static const auto next =
      Next<int (*)(int, fd_set*, fd_set*, fd_set*, const timespec*, const sigset_t*)>("pselect");
  if (!Waits(timeout)) return next(count, read, write, error, timeout, mask);
  ReportSelect(count, read, write);
  return Ended(next(count, read, write, error, timeout, mask));
}

// The program asks for the window's size when a resize has woken it, and draws for what it got.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  static const auto next = Next<int (*)(int, unsigned long, void*)>("ioctl");
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  const int result = next(fd, request, argument);
  if (request == TIOCGWINSZ && result == 0) {
    const auto* window = static_cast<const winsize*>(argument);
    char size[32];
    snprintf(size, sizeof size, "%ux%u", window->ws_row, window->ws_col);
    Say('s', size);
  }
  return result;
}
