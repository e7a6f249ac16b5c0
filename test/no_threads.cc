// Loaded into the program through LD_PRELOAD, this refuses it every thread, as a system at its
// limit of threads would, and says so on standard error once, so that a test sees it was asked:
// once, as ThreadSanitizer's run time asks for a thread of its own before the program's.
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<bool> said{false};

}  // namespace

extern "C" int pthread_create(pthread_t* /*thread*/, const pthread_attr_t* /*attributes*/,
                              void* (* /*start*/)(void*), void* /*argument*/) {
  constexpr char kNote[] = "no thread\n";
  if (!said.exchange(true)) {
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kNote, sizeof kNote - 1);
  }
  return EAGAIN;
}
