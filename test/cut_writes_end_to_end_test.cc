// The program's writes cut short and interrupted, as a system may break them off
// (test/cut_writes.cc): every byte still arrives. Answers to a pipe, a file and a terminal, the
// help text and the report of a failure are the same bytes, with the same status, as where every
// write takes all it is given.
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

// Command lines of every kind the program answers: notes plain and dotted, raw ticks in decimal
// and hexadecimal, the four operations, blanks, carriage returns, empty and rejected lines. Taken
// in an order that does not repeat with the table, so that answers of many lengths fall
// everywhere in the output blocks.
std::string MixedLines(std::size_t count) {
  static constexpr std::array<const char*, 16> kLines = {
      "4",     "+8.",   "-i30", "*3",   "/2",   " + 16 ", "x",  "",
      "4..\r", "+i$1e", "1",    "\t/7", "*0x2", "64.",    "-1", "+2..",
  };
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.append(kLines[(i * 7 + i / 16) % 16]).append("\n");
  return text;
}

// Where standard output goes: a pipe, a file, a terminal, or a full disk that fails every write.
enum class Out { kPipe, kFile, kTerminal, kFullDisk };

struct Case {
  std::string name;
  std::vector<std::string> args = {};
  std::string input = {};
  Stream in = {};
  Out out = Out::kPipe;
  bool no_thread = false;  // the program's own thread writes the blocks, where no writer starts
  int exit_status = 0;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

struct Written {
  Outcome outcome;
  std::string cuts;  // a byte for each write broken off: 'i' interrupted, 's' cut short
};

// Runs the case with its writes cut (or not), and gives what it wrote wherever it went.
Written RunCase(const Case& c, bool cut) {
  const std::filesystem::path dir(::testing::TempDir());
  const std::filesystem::path log = dir / ("cut_writes_" + c.name + ".log");
  const std::filesystem::path file = dir / ("cut_writes_" + c.name + ".out");
  std::filesystem::remove(log);
  Launch launch;
  launch.in = c.in;
  if (c.no_thread) launch.preloads.push_back(QUAVIX_NO_THREADS);
  if (cut) {
    launch.preloads.push_back(QUAVIX_CUT_WRITES);
    launch.environment = {{"QUAVIX_CUT_WRITES_LOG", log.string()}};
  }
  int master = -1;
  int slave = -1;
  if (c.out == Out::kFile) launch.out = {Stream::kPath, file.string()};
  if (c.out == Out::kFullDisk) launch.out = {Stream::kPath, "/dev/full"};
  if (c.out == Out::kTerminal) {
    termios raw{};
    cfmakeraw(&raw);
    const PseudoTerminal terminal = OpenPseudoTerminal(raw);
    master = terminal.master;
    slave = terminal.slave;
    launch.out = {Stream::kDescriptor, "", slave};
  }
  Written run{RunProgramWith(c.args, c.input, launch), ReadFile(log)};
  if (c.out == Out::kFile) run.outcome.out = ReadFile(file);
  if (c.out == Out::kTerminal) {
    close(slave);
    run.outcome.out = ReadReady(master);
    close(master);
  }
  std::filesystem::remove(log);
  std::filesystem::remove(file);
  return run;
}

class CutWrites : public ::testing::TestWithParam<Case> {};

TEST_P(CutWrites, DeliverEveryByte) {
  if (UnderRunner()) GTEST_SKIP() << "LD_PRELOAD of a POSIX library";
  if (!PreloadsWork()) GTEST_SKIP() << kNoPreloads;
  const Case& c = GetParam();
  const Written whole = RunCase(c, false);
  ASSERT_EQ(whole.outcome.exit_status, c.exit_status);
  const Written cut = RunCase(c, true);
  EXPECT_NE(cut.cuts.find('i'), std::string::npos) << "no write was interrupted";
  EXPECT_NE(cut.cuts.find('s'), std::string::npos) << "no write was cut short";
  EXPECT_EQ(cut.outcome.signal, 0);
  EXPECT_EQ(cut.outcome.exit_status, c.exit_status);
  EXPECT_EQ(cut.outcome.out, whole.outcome.out);
  // The library that refuses threads says so in one write, which is cut like the program's own.
  if (!c.no_thread) {
    EXPECT_EQ(cut.outcome.err, whole.outcome.err);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Destinations, CutWrites,
    ::testing::Values(
        Case{.name = "MixedLinesToAPipe", .input = MixedLines(40000)},
        Case{.name = "MixedLinesToAPipeWithoutAThread",
             .input = MixedLines(40000),
             .no_thread = true},
        Case{.name = "MixedLinesToAFile", .input = MixedLines(40000), .out = Out::kFile},
        Case{.name = "MixedLinesToATerminal", .input = MixedLines(100), .out = Out::kTerminal},
        Case{.name = "Help", .args = {"--help"}},
        Case{.name = "HelpToATerminal", .args = {"--help"}, .out = Out::kTerminal},
        Case{.name = "ReportOfAFailedRead", .in = {Stream::kPath, "/"}, .exit_status = 1},
        Case{.name = "ReportOfAFailedWrite",
             .input = MixedLines(1000),
             .out = Out::kFullDisk,
             .exit_status = 1}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quavix::testing
