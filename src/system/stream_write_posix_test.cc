#include "system/stream_write_posix.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/signals_posix.h"

namespace quavix::os {
namespace {

// The injected write: each call takes the next step of the script, a count of bytes that it
// takes (at most those it is given) or, when negative, the errno that it fails with.
std::vector<int> script;
std::size_t step = 0;
std::string taken;

ssize_t ScriptedWrite(int /*fd*/, const void* bytes, std::size_t size) {
  if (step == script.size()) {
    ADD_FAILURE() << "a write after the end of the script";
    errno = EBADF;
    return -1;
  }
  const int next = script[step++];
  if (next < 0) {
    errno = -next;
    return -1;
  }
  const std::size_t n = std::min(size, static_cast<std::size_t>(next));
  taken.append(static_cast<const char*>(bytes), n);
  return static_cast<ssize_t>(n);
}

struct Case {
  const char* name;
  std::vector<int> script;
  Status::Kind kind;
  std::uint32_t error;
  std::string taken;  // what the writes took; the rest is left in the bytes
};

// Writes that the system breaks off are taken up again where they stopped, by the writer's
// policy and by that of the program's thread alike; a write that takes nothing or fails otherwise
// ends the loop with the reason.
TEST(WriteAll, TakesUpWhatTheSystemBreaksOff) {
  const Case cases[] = {
      {"one write", {10}, Status::kOk, 0, "0123456789"},
      {"partial writes", {3, 1, 6}, Status::kOk, 0, "0123456789"},
      {"interrupted", {4, -EINTR, 6}, Status::kOk, 0, "0123456789"},
      {"would block", {-EAGAIN, 2, -EAGAIN, 8}, Status::kOk, 0, "0123456789"},
      {"takes nothing", {5, 0}, Status::kFailed, EIO, "01234"},
      {"fails", {-ENOSPC}, Status::kFailed, ENOSPC, ""},
  };
  // A pipe with room, on which the wait of a blocking write returns at once.
  std::array<int, 2> pipe_ends{};
  ASSERT_EQ(pipe(pipe_ends.data()), 0);
  for (const WaitPolicy::Kind kind : {WaitPolicy::kBlocking, WaitPolicy::kBreakable}) {
    for (const Case& c : cases) {
      const std::string name =
          std::string(c.name) + (kind == WaitPolicy::kBlocking ? "" : ", breakable");
      script = c.script;
      step = 0;
      taken.clear();
      std::string_view bytes = "0123456789";
      const Status status = WriteAll(pipe_ends[1], bytes, {kind}, ScriptedWrite);
      EXPECT_EQ(status.kind, c.kind) << name;
      EXPECT_EQ(status.error, c.error) << name;
      EXPECT_EQ(taken, c.taken) << name;
      EXPECT_EQ(std::string(bytes), std::string("0123456789").substr(c.taken.size())) << name;
      EXPECT_EQ(step, c.script.size()) << name << ": not every step of the script was taken";
    }
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// A write interrupted once a request to end has come is not tried again: the program's thread
// stops, with the rest left for the write-out. The writer, which takes no signal, goes on. (In a
// process of its own, as the request stays.)
// The status of the process that runs it: 0 where the writes went as they should.
[[noreturn]] void WriteWithARequestToEnd() {
  InitSignals();
  if (std::raise(SIGTERM) != 0) std::_Exit(2);
  std::array<int, 2> pipe_ends{};
  if (pipe(pipe_ends.data()) != 0) std::_Exit(2);
  script = {4, -EINTR, 6};
  step = 0;
  taken.clear();
  std::string_view bytes = "0123456789";
  Status status = WriteAll(pipe_ends[1], bytes, {WaitPolicy::kBreakable}, ScriptedWrite);
  if (status.kind != Status::kStopped || bytes != "456789" || step != 2) std::_Exit(3);
  status = WriteAll(pipe_ends[1], bytes, {WaitPolicy::kBlocking}, ScriptedWrite);
  std::_Exit(status.kind == Status::kOk && taken == "0123456789" ? 0 : 4);
}

TEST(WriteAll, InterruptedAfterARequestToEndStopsTheProgramsThread) {
  EXPECT_EXIT(WriteWithARequestToEnd(), ::testing::ExitedWithCode(0), "");
}

// Past the deadline nothing is written: the bytes are dropped without a failure.
TEST(WriteAll, DropsTheRestAtTheDeadline) {
  script = {};
  step = 0;
  taken.clear();
  std::string_view bytes = "0123456789";
  const WaitPolicy policy{WaitPolicy::kDeadline, true, std::chrono::steady_clock::now()};
  const Status status = WriteAll(STDOUT_FILENO, bytes, policy, ScriptedWrite);
  EXPECT_EQ(status.kind, Status::kOk);
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(taken, "");
}

}  // namespace
}  // namespace quavix::os
