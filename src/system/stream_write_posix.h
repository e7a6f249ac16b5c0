// The one write loop of the program on POSIX, for standard output (from the writer and from the
// program's thread) and for standard error; how it waits when the stream takes no more is its
// wait policy.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/system_interface.h"

namespace quavix::os {

struct WaitPolicy {
  enum Kind : std::uint8_t {
    kBlocking,   // waits as long as the stream takes: the writer, which takes no signal
    kBreakable,  // waits until the stream takes more or a request to end stops it
    kDeadline,   // waits until `deadline` at most, then drops what is left
  };
  Kind kind = kBlocking;
  // kBreakable: the wait comes before every write, not only once one found the stream full, so
  // that a signal breaks it also when it comes just before. For anything but a regular file.
  bool wait_first = false;
  std::chrono::steady_clock::time_point deadline{};
};

// The system's write, or a test's in its place.
using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t size);

// Writes `bytes` to `fd` as far as `policy` lets it, retrying what the system breaks off, and
// removes what it wrote (or dropped at the deadline) from `bytes`. A write that takes nothing is a
// failure (EIO).
Status WriteAll(int fd, std::string_view& bytes, const WaitPolicy& policy, WriteCall call);

// A failure with the system's code.
inline Status Failed(int error) { return {Status::kFailed, static_cast<std::uint32_t>(error)}; }

}  // namespace quavix::os
