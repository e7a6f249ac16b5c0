// The real command loop and console layer over the stand-in for the operating system
// (fake_system.h): input handed over in reads of sizes taken from the fuzz data, output
// captured. The answers must be those of the lines one by one, and the writes must come as the
// output rules say: one per line on a console, otherwise whole 128-byte blocks and one last piece
// at the end.
//
// The first byte holds whether standard output is a console (bit 0) and how many read sizes
// follow (bits 1 to 4); each size byte reads 1 to 256 bytes, in turn. The rest is the input (in
// fuzz_command_loop_long, with run marks that stand for long runs, long_runs.h, so that lines far
// longer than the line reader holds come too); it is cut after its first quit command, or ends in
// one, so that every run consumes all of its input and leaves the console layer ready for the next.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_loop.h"
#include "console/output_buffer.h"
#include "console/system_interface.h"
#include "fake_system.h"
#include "length_buffer.h"
#include "long_runs.h"
#include "note_values.h"
#include "notes/command_parser.h"
#include "notes/length_text.h"
#include "notes/running_total.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_command_loop: %s\n", what);
  std::abort();
}

bool IsLineEnd(char ch) { return quavix::test_support::IsLineEnd(ch, quavix::os::kCtrlZEndsLine); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.empty()) return 0;
  quavix::fake_os::System system;
  const auto flags = static_cast<unsigned char>(bytes[0]);
  system.console = (flags & 1) != 0;
  const std::size_t size_count = std::min<std::size_t>((flags >> 1) & 15, bytes.size() - 1);
  for (const char ch : bytes.substr(1, size_count)) {
    system.read_sizes.push_back(std::size_t{static_cast<unsigned char>(ch)} + 1);
  }
  bytes.remove_prefix(1 + size_count);
  const std::string expanded = quavix::test_support::kLongRuns
                                   ? quavix::test_support::WithLongRuns(bytes)
                                   : std::string(bytes);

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
    if (!quavix::ParseCommand(command, operation, operand)) {
      expected.append(quavix::SyntaxErrorText).append("\n");
      return;
    }
    quavix::ApplyOperation(total, operation, operand);
    quavix::test_support::LengthBuffer buffer;
    expected.append(quavix::LengthText(total, buffer.Room())).append("\n");
  };
  for (const char ch : expanded) {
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
  quavix::fake_os::Serve(&system);
  quavix::InitConsole();
  if (quavix::RunCommandLoop() != quavix::Ran::kDone) Fail("the loop was stopped");
  if (quavix::FinishOutput() != quavix::Ran::kDone) Fail("the output was stopped");
  quavix::fake_os::Serve(nullptr);

  if (system.reads_at_end != 0) Fail("the loop reads on after a quit command");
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
