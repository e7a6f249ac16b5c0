/*
 * Serves the console layer's os calls from one System that a test owns and hands over through
 * Serve. Reads eat up its input from the front, writes append to its record, and a report or an
 * end of the program goes through Fail, which aborts. Serve must therefore come before the first
 * call that reaches Current().
 */
#include "fake_system.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "console/system_interface.h"

namespace quavix {
namespace {

fake_os::System* current = nullptr;

[[noreturn]] void Fail(const char* what) {
  (void)std::fprintf(stderr, "fake system: %s\n", what);
  std::abort();
}

fake_os::System& Current() {
  if (current == nullptr) Fail("a call with no system to serve it");
  return *current;
}

}  // namespace

// Keeps the pointer alone, so the System must outlive the calls it serves.
void fake_os::Serve(System* system) { current = system; }

namespace os {

std::string ReasonText(std::uint32_t /*error*/) { return "none"; }

bool InitStreams() { return Current().console; }
void CatchRequestsToEnd() {}

Read ReadStdin(char* buffer, std::size_t size) {
  fake_os::System& system = Current();
  if (system.input.empty()) {
    ++system.reads_at_end;
    system.last_read = 0;
    return {};
  }
  // With read_sizes {3, 5} the reads ask for 3, 5, 3 and so on. A size of 0 gives an empty read
  // while input remains, which reads_at_end does not count.
  std::size_t n = system.read_sizes.empty() ? 1 : system.read_sizes[system.next_read];
  if (!system.read_sizes.empty()) {
    system.next_read = (system.next_read + 1) % system.read_sizes.size();
  }
  n = std::min({n, size, system.input.size()});
  std::memcpy(buffer, system.input.data(), n);
  system.input.remove_prefix(n);
  system.last_read = n;
  return {{}, n};
}

// A queued block is written like any other write; writing nothing makes no write.
Status WriteStdout(std::string_view& bytes) {
  if (!bytes.empty()) Current().writes.emplace_back(bytes);
  bytes = {};
  return {};
}

Status QueueStdout(std::string_view& block) { return WriteStdout(block); }

Status FlushStdout() { return {}; }

bool StdinWouldWait() { return true; }

void BoundWrites() {}

// Prints the report before aborting, so the log shows what it said.
void WriteStderr(std::string_view bytes) {
  (void)std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  Fail("a report on standard error");
}

std::string FirstArgument(int /*argc*/, char** /*argv*/) { return {}; }

void Exit(int /*status*/) { Fail("the program ends by a failure"); }

void ExitByRequest() { Fail("the program ends by a request to end"); }

}  // namespace os
}  // namespace quavix
