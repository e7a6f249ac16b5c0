// The real command loop and console layer over a stand-in for the operating system: input handed
// over in reads of sizes taken from the fuzz data, output captured. The answers must be those of
// the lines one by one, and the writes must come as the output rules say: one per line on a
// console, otherwise whole 128-byte blocks and one last piece at the end.
//
// The first byte holds whether standard output is a console (bit 0) and how many read sizes
// follow (bits 1 to 4); each size byte reads 1 to 256 bytes, in turn. The rest is the input; it is
// cut after its first quit command, or ends in one, so that every run consumes all of its input
// and leaves the console layer ready for the next.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/front_end.h"
#include "console/os_console.h"
#include "notes/command_parser.h"
#include "notes/length_text.h"
#include "notes/running_total.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_command_loop: %s\n", what);
  std::abort();
}

// What the stand-in operating system serves and records in one run.
struct System {
  bool console = false;
  std::string_view input;
  std::vector<std::size_t> read_sizes;
  std::size_t next_read = 0;
  std::vector<std::string> writes;
};

System* current = nullptr;

bool IsLineEnd(char ch) { return ch == '\n' || (quavix::os::kCtrlZEndsLine && ch == '\x1a'); }

}  // namespace

namespace quavix::os {

void InitStreams(void (* /*write_out*/)()) {}
void LockOutput() {}
void UnlockOutput() {}

bool StdoutIsConsole() { return current->console; }

std::ptrdiff_t ReadStdin(char* buffer, std::size_t size) {
  System& system = *current;
  if (system.input.empty()) Fail("the loop reads on after a quit command");
  std::size_t n = system.read_sizes.empty() ? 1 : system.read_sizes[system.next_read];
  if (!system.read_sizes.empty())
    system.next_read = (system.next_read + 1) % system.read_sizes.size();
  n = std::min({n, size, system.input.size()});
  std::memcpy(buffer, system.input.data(), n);
  system.input.remove_prefix(n);
  return static_cast<std::ptrdiff_t>(n);
}

// A queued block is written like any other write; writing nothing makes no write.
bool WriteStdout(std::string_view bytes) {
  if (!bytes.empty()) current->writes.emplace_back(bytes);
  return true;
}

namespace {
// Two blocks in turn, as a queue of blocks gives them: the console must take each next block from
// StdoutBlock() and find the spill of the last one at its start. The rest of a new block holds
// bytes that no answer has, so that output taken from there shows.
std::array<std::array<char, kOutputBlockSize + kOutputSpill>, 2> blocks;
std::size_t filled = 0;
}  // namespace

std::span<char, kOutputBlockSize + kOutputSpill> StdoutBlock() { return blocks[filled]; }

bool QueueStdout() {
  const std::array<char, kOutputBlockSize + kOutputSpill>& full = blocks[filled];
  filled ^= 1;
  std::array<char, kOutputBlockSize + kOutputSpill>& next = blocks[filled];
  next.fill('\xee');
  std::memcpy(next.data(), full.data() + kOutputBlockSize, kOutputSpill);
  return WriteStdout(std::string_view(full.data(), kOutputBlockSize));
}

bool FlushStdout() { return true; }

bool StdinWouldWait() { return true; }

void WriteStderr(std::string_view /*bytes*/) { Fail("a report on standard error"); }

std::string LastErrorText() { return "none"; }

std::string FirstArgument(int /*argc*/, char** /*argv*/) { return {}; }

void Exit(int /*status*/) { Fail("the program ends by a failure"); }

}  // namespace quavix::os

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;
  System system;
  const auto flags = static_cast<unsigned char>(bytes[0]);
  system.console = (flags & 1) != 0;
  const std::size_t size_count = std::min<std::size_t>((flags >> 1) & 15, bytes.size() - 1);
  for (const char ch : bytes.substr(1, size_count)) {
    system.read_sizes.push_back(std::size_t{static_cast<unsigned char>(ch)} + 1);
  }
  bytes.remove_prefix(1 + size_count);

  // The answers, line by line, from the parts that the other fuzzers check; the input is cut
  // after the first quit command.
  std::string input;
  std::string expected;
  std::int32_t total = 0;
  std::string line;
  bool quit = false;
  auto answer = [&] {
    std::string command;
    for (const char ch : line) {
      if (ch != ' ' && ch != '\t') command += ch;
    }
    line.clear();
    if (command == "exit" || command == "quit" || command == "q") {
      quit = true;
      return;
    }
    quavix::TOperation operation{};
    std::int32_t operand = 0;
    const std::size_t size = command.size();
    command.append(quavix::kCommandPadding, '\0');  // which the parser may read past the line
    if (!quavix::ParseCommand(std::string_view(command).substr(0, size), operation, operand)) {
      expected.append(quavix::SyntaxErrorText).append("\n");
      return;
    }
    quavix::ApplyOperation(total, operation, operand);
    quavix::LengthBuffer buffer;
    expected.append(quavix::LengthText(total, buffer)).append("\n");
  };
  for (const char ch : bytes) {
    input += ch;
    if (IsLineEnd(ch)) {
      answer();
      if (quit) break;
    } else if (ch != '\r') {
      line += ch;
    }
  }
  if (!quit) {
    // The input goes on to a quit command of its own.
    if (!input.empty() && !IsLineEnd(input.back())) {
      input += '\n';
      answer();
    }
    if (!quit) input += "q\n";
  }

  system.input = input;
  current = &system;
  quavix::InitConsole();
  quavix::RunCommandLoop();
  quavix::FinishOutput();
  current = nullptr;

  if (!system.input.empty()) Fail("the loop ends before its quit command");
  std::string output;
  for (const std::string& write : system.writes) output += write;
  if (output != expected) Fail("the answers differ from those of the lines one by one");
  for (std::size_t i = 0; i < system.writes.size(); ++i) {
    const std::string& write = system.writes[i];
    if (system.console) {
      if (write.empty() || write.find('\n') != write.size() - 1) {
        Fail("a write to a console is not one whole line");
      }
    } else if (write.empty() || write.size() > 128 ||
               (write.size() < 128 && i + 1 != system.writes.size())) {
      Fail("output to a file or pipe does not go in whole 128-byte blocks");
    }
  }
  return 0;
}
