// Loaded into the program through LD_PRELOAD, this sends its process SIGTERM once, from inside the
// first call by which the program would wait for standard input (a read of it, or a poll that
// waits for it, with nothing there to read), just before that call goes on: a request to end that
// comes in the instant before the program goes to sleep. It says so on standard error, so that a
// test sees it was sent.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

namespace {

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using Poll = int (*)(pollfd*, nfds_t, int);

bool NothingToRead() {
  static const auto real_poll = Next<Poll>("poll");
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return real_poll(&input, 1, 0) == 0;
}

std::atomic<bool> sent{false};

void SignalOnce() {
  if (sent.load() || !NothingToRead() || sent.exchange(true)) return;
  constexpr char kNote[] = "SIGTERM before the wait\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kNote, sizeof kNote - 1);
  kill(getpid(), SIGTERM);
}

bool WaitsForInput(const pollfd* fds, nfds_t count) {
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].fd == STDIN_FILENO && (fds[i].events & POLLIN) != 0) return true;
  }
  return false;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t)>("read");
  if (fd == STDIN_FILENO) SignalOnce();
  return next(fd, buffer, size);
}

extern "C" ssize_t __read_chk(int fd, void* buffer, size_t size, size_t buffer_size) {
  static const auto next = Next<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk");
  if (fd == STDIN_FILENO) SignalOnce();
  return next(fd, buffer, size, buffer_size);
}

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  static const auto next = Next<Poll>("poll");
  if (timeout != 0 && WaitsForInput(fds, count)) SignalOnce();
  return next(fds, count, timeout);
}

extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  static const auto next =
      Next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  const bool waits = timeout == nullptr || timeout->tv_sec != 0 || timeout->tv_nsec != 0;
  if (waits && WaitsForInput(fds, count)) SignalOnce();
  return next(fds, count, timeout, mask);
}
