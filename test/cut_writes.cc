// Loaded into the program through LD_PRELOAD, this breaks off its writes of standard output and
// standard error as a system may, on a fixed schedule: a write takes only part of its bytes, or is
// interrupted (EINTR) before it takes any, as by a signal. The program must go on with the rest
// and try again, and write every byte all the same. On each stream the first write is interrupted
// and the second cut short, so that even a program that writes once meets both; after them two
// writes in three are broken off, which and where from a seed (QUAVIX_CUT_WRITES_SEED, a number,
// picks another schedule). Where QUAVIX_CUT_WRITES_LOG names a file, each write broken off adds
// one byte to it, 'i' for interrupted and 's' for short, so that a test sees that they came.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

namespace {

using Write = ssize_t (*)(int, const void*, size_t);

Write real_write = nullptr;
int log_fd = -1;
std::uint64_t seed = 0x5eed'c0de'2027'0103;
// The writes so far of each stream.
std::atomic<std::uint64_t> calls[STDERR_FILENO + 1];

[[gnu::constructor]] void Start() {
  real_write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  if (const char* text = std::getenv("QUAVIX_CUT_WRITES_SEED")) {
    seed = std::strtoull(text, nullptr, 0);
  }
  if (const char* path = std::getenv("QUAVIX_CUT_WRITES_LOG")) {
    log_fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  }
}

// splitmix64 of the seed, the stream and the number of the call: the same schedule on every run.
std::uint64_t Mixed(int fd, std::uint64_t call) {
  std::uint64_t z = seed + (call * 2 + static_cast<std::uint64_t>(fd)) * 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

void Note(char kind) {
  if (log_fd >= 0) [[maybe_unused]]
    const ssize_t n = real_write(log_fd, &kind, 1);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t size) {
  if ((fd != STDOUT_FILENO && fd != STDERR_FILENO) || size == 0) {
    return real_write(fd, bytes, size);
  }
  const std::uint64_t call = calls[fd].fetch_add(1);
  const std::uint64_t random = Mixed(fd, call);
  const std::uint64_t kind = call < 2 ? call : random % 3;
  if (kind == 0) {
    Note('i');
    errno = EINTR;
    return -1;
  }
  if (kind == 1 && size > 1) {
    const size_t part = 1 + static_cast<size_t>((random >> 8) % (size - 1));
    Note('s');
    return real_write(fd, bytes, part);
  }
  return real_write(fd, bytes, size);
}
