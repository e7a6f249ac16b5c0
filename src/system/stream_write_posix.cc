/*
 * Pushes bytes out to a descriptor through a write function the caller supplies, alternating an
 * optional wait with one write call. Helpers turn the outcome of each into the next step, as the
 * policy allows. Progress is kept in the caller's view, so a stopped call can be taken up again
 * with what is left.
 */
#include "system/stream_write_posix.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>

#include "system/signals_posix.h"

namespace quavix::os {

namespace {

// What a wait for the stream to take more came to.
enum class Waited : std::uint8_t { kWrite, kAgain, kStopped, kDeadline };

Waited WaitToWrite(int fd, const WaitPolicy& policy) {
  switch (policy.kind) {
    case WaitPolicy::kBlocking: {
      pollfd output{fd, POLLOUT, 0};
      // The result is not needed: after an interrupted or failed poll the write is tried anyway,
      // and its own error decides.
      static_cast<void>(poll(&output, 1, -1));
      return Waited::kWrite;
    }
    case WaitPolicy::kBreakable:
      if (WaitFor(fd, Ready::kToWrite, kForever) == Wait::kReady) return Waited::kWrite;
      return StopSignal() != 0 ? Waited::kStopped : Waited::kAgain;
    case WaitPolicy::kDeadline: {
      // Rounded up, so that 0.4 ms left waits 1 ms; rounded down it would count as 0 and drop the
      // bytes early.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          policy.deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return Waited::kDeadline;
      return WaitFor(fd, Ready::kToWrite, left) == Wait::kReady ? Waited::kWrite : Waited::kAgain;
    }
  }
  return Waited::kWrite;
}

// What a write that took nothing came to: to be tried again at once or after a wait, stopped by
// a request to end, or failed.
enum class Retry : std::uint8_t { kNow, kAfterWait, kStopped, kFailed };

Retry AfterNoProgress(ssize_t n, int error, const WaitPolicy& policy) {
  if (n < 0 && error == EINTR) {
    return policy.kind == WaitPolicy::kBreakable && StopSignal() != 0 ? Retry::kStopped
                                                                      : Retry::kNow;
  }
  if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) return Retry::kAfterWait;
  return Retry::kFailed;
}

}  // namespace

Status WriteAll(int fd, std::string_view& bytes, const WaitPolicy& policy, WriteCall call) {
  const bool wait_first = policy.kind == WaitPolicy::kDeadline ||
                          (policy.kind == WaitPolicy::kBreakable && policy.wait_first);
  bool wait = wait_first;
  while (!bytes.empty()) {
    if (wait) {
      const Waited waited = WaitToWrite(fd, policy);
      if (waited == Waited::kStopped) return {Status::kStopped};
      if (waited == Waited::kDeadline) {
        bytes = {};
        return {};
      }
      if (waited == Waited::kAgain) continue;
    }
    const ssize_t n = call(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      // Under kBlocking this returns to writing without a wait: EAGAIN, 2 bytes, EAGAIN, 8 bytes
      // waits twice, once after each EAGAIN.
      wait = wait_first;
      continue;
    }
    // A write that returns 0 sets no errno, so a stale value must not be reported.
    const int error = n == 0 ? EIO : errno;
    const Retry retry = AfterNoProgress(n, error, policy);
    if (retry == Retry::kStopped) return {Status::kStopped};
    if (retry == Retry::kFailed) return Failed(error);
    if (retry == Retry::kAfterWait) wait = true;
  }
  return {};
}

}  // namespace quavix::os
