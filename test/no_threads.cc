// Loaded into the program through LD_PRELOAD, this refuses it every thread, as a system at its
// limit of threads would, and says so on standard error, so that a test sees it was asked.
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

extern "C" int pthread_create(pthread_t* /*thread*/, const pthread_attr_t* /*attributes*/,
                              void* (* /*start*/)(void*), void* /*argument*/) {
  constexpr char kNote[] = "no thread\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kNote, sizeof kNote - 1);
  return EAGAIN;
}
