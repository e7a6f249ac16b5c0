// The built program, run as a user runs it: bytes in on standard input, bytes and status out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

using namespace std::chrono_literals;

constexpr auto kPatience = 5s;  // how long an answer that is due may take to arrive
constexpr auto kQuiet = 300ms;  // how long to wait for output that must not come

struct Dialogue {
  std::string name;
  std::string input;
  std::vector<std::string> answers;
};

void PrintTo(const Dialogue& d, std::ostream* os) { *os << d.name; }

class Answers : public ::testing::TestWithParam<Dialogue> {};

TEST_P(Answers, EveryLineByteForByte) {
  const Dialogue& d = GetParam();
  const Outcome outcome = RunProgram({}, d.input);
  EXPECT_EQ(outcome.out, Lines(d.answers));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Answers,
    ::testing::Values(
        Dialogue{"ExampleRun",
                 "4\n+8.\n*2\nx\n/3\n-i30\n\nq\n",
                 {"4", "4 + 8 + 16", "2 + 4 + 8", "Syntax Error !", "4 + 32 + i40", "4 + 32 + i10",
                  "0"}},
        Dialogue{"BlanksAnywhere",
                 " + 8 .\n\t4\t.\t\n  \t \n- i 3 0\n* 1 0\n/ 2\n",
                 {"8 + 16", "4 + 8", "0", "-i30", "-16 - 64", "-32 - i30"}},
        Dialogue{
            "CarriageReturnsAreDropped", "4\r\n+\r8\r.\r\n\r\n\r", {"4", "4 + 8 + 16", "0", "0"}},
        Dialogue{"RejectedLineKeepsTheTotal",
                 "1.\nI30\n4...\n=4\n+-4\n*-1\n/0\ni961\n+i30\n",
                 {"1 + 2", "Syntax Error !", "Syntax Error !", "Syntax Error !", "Syntax Error !",
                  "Syntax Error !", "Syntax Error !", "Syntax Error !", "1 + 2 + i30"}},
        Dialogue{"QuitWordsWithBlanks", "4\n e x\ti t \n8\n", {"4"}},
        Dialogue{"QuitAndQ", "4\nquit\n8\n", {"4"}}, Dialogue{"ShortQuit", "4\n\tq \n8\n", {"4"}},
        Dialogue{"QuitWordsAreCaseSensitive",
                 "Exit\nQUIT\nQ\nexit now\nq\n",
                 {"Syntax Error !", "Syntax Error !", "Syntax Error !", "Syntax Error !"}},
        Dialogue{"EndOfInputEndsTheProgram", "4\n+8\n", {"4", "4 + 8"}},
        Dialogue{"LastLineWithoutLineFeed", "4\n+8", {"4", "4 + 8"}},
        Dialogue{"NoInputAtAll", "", {}}, Dialogue{"OnlyAnEmptyLine", "\n", {"0"}},
        Dialogue{"NulAndHighBytesAreNoCommand",
                 std::string("4\0\n\xff\n\xc2\xbd\n8\n", 10),
                 {"Syntax Error !", "Syntax Error !", "Syntax Error !", "8"}},
        Dialogue{"HexadecimalOperands", "i$3C0\n*0x2\n/X4\n+i$1e\n", {"4", "2", "8", "8 + i30"}},
        Dialogue{"WrapsAroundAt32Bits",
                 "1\n*600000\ni1\n*2147483647\n+i1\n",
                 {"1", "-1*518481 - 16 - i16", "i1", "1*559240 + 2 + 32 + i7",
                  "-1*559240 - 2 - 32 - i8"}},
        Dialogue{"TotalsOfTheFormatTable",
                 "i30\ni59\n64\n64.\n64..\n1.\n1\n*2\n*3\n/2\n+1.\n-i1\n+i1\n",
                 {"i30", "i59", "64", "64 + i30", "64 + i45", "1 + 2", "1", "1*2", "1*6", "1*3",
                  "1*4 + 2", "1*4 + 4 + 8 + 16 + 32 + 64 + i59", "1*4 + 2"}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST(Output, FullDiskIsReportedWithStatus1) {
  for (const int lines : {1, 100}) {
    std::string input;
    for (int i = 0; i < lines; ++i) input += "4\n";
    const Outcome outcome = RunProgram({}, input, {}, {Stream::kPath, "/dev/full"});
    EXPECT_EQ(outcome.exit_status, 1) << lines << " lines";
    EXPECT_TRUE(
        IsFatalReport(outcome.err, "cannot write standard output", "No space left on device"))
        << lines << " lines";
  }
}

TEST(Output, ClosedStandardOutputIsReportedWithStatus1) {
  const Outcome outcome = RunProgram({}, "4\n", {}, {Stream::kClosed, ""});
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_TRUE(outcome.err.starts_with("quavix: cannot write standard output: ")) << outcome.err;
}

TEST(Input, UnreadableStandardInputIsReportedWithStatus1) {
  for (const Stream& in : {Stream{Stream::kPath, "/"}, Stream{Stream::kClosed, ""}}) {
    const Outcome outcome = RunProgram({}, "", in);
    EXPECT_EQ(outcome.exit_status, 1) << in.path;
    EXPECT_TRUE(outcome.err.starts_with("quavix: cannot read standard input: ")) << outcome.err;
    EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << "one line: " << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

// A reader that goes away is a failed write: status 1 and a report, not a death by SIGPIPE.
TEST(Output, ReaderThatGoesAwayIsReportedWithStatus1) {
  for (const int lines : {1, 1000}) {
    std::string input;
    for (int i = 0; i < lines; ++i) input += "4\n";
    const Outcome outcome = RunProgram({}, input, {}, {Stream::kBrokenPipe, ""});
    EXPECT_EQ(outcome.signal, 0) << lines << " lines";
    EXPECT_EQ(outcome.exit_status, 1) << lines << " lines";
    EXPECT_TRUE(IsFatalReport(outcome.err, "cannot write standard output", "Broken pipe"))
        << lines << " lines";
  }
}

// Answers that reached the reader before it went away stay with it; the next write fails.
TEST(Output, ReaderThatGoesAwayMidRunKeepsWhatItGot) {
  Session session = StartWithPipes({});
  std::string answers;
  for (int i = 0; i < 200; ++i) {
    Send(session, "4\n");
    answers += Lines({"4"});
  }
  EXPECT_EQ(Receive(session, 256, kPatience), answers.substr(0, 256));
  close(session.from_program);
  std::string more;  // sent in one write, which the pipe takes whole even if the program has gone
  for (int i = 0; i < 200; ++i) more += "+64\n";
  Send(session, more);
  session.from_program = dup(session.to_program);  // for EndInputAndWait to close
  EXPECT_TRUE(IsFatalReport(ReceiveErrors(session, kPatience), "cannot write standard output",
                            "Broken pipe"));
  EXPECT_EQ(EndInputAndWait(session), 1);
}

TEST(Output, FileOrPipeGetsWhole128ByteBlocks) {
  Session session = StartWithPipes({});
  // Each answer "4" and its line break; nothing may arrive before 128 bytes are due.
  const std::string answer = Lines({"4"});
  const std::size_t lines_below_128 = (128 + answer.size() - 1) / answer.size() - 1;
  for (std::size_t i = 0; i < lines_below_128; ++i) Send(session, "4\n");
  EXPECT_EQ(Receive(session, 1, kQuiet), "") << "output came before the buffer was full";
  Send(session, "4\n");
  std::string expected;
  for (std::size_t i = 0; i <= lines_below_128; ++i) expected += answer;
  EXPECT_EQ(Receive(session, 128, kPatience), expected.substr(0, 128));
  EXPECT_EQ(Receive(session, 1, kQuiet), "") << "more than 128 bytes arrived";
  // The rest comes at the end.
  Send(session, "q\n");
  EXPECT_EQ(Receive(session, expected.size() - 128, kPatience), expected.substr(128));
  EXPECT_EQ(EndInputAndWait(session), 0);
}

TEST(Terminal, EveryAnswerShowsBeforeTheNextLineAndCtrlDEnds) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  Session session = StartInTerminal({});
  const std::pair<std::string, std::string> exchanges[] = {{"4\n", "4\r\n"},
                                                           {"+8.\n", "4 + 8 + 16\r\n"},
                                                           {"x\n", "Syntax Error !\r\n"},
                                                           {"\n", "0\r\n"}};
  for (const auto& [line, answer] : exchanges) {
    Send(session, line);
    EXPECT_EQ(Receive(session, answer.size(), kPatience), answer) << line;
  }
  Send(session, "\x04");
  EXPECT_EQ(EndInputAndWait(session), 0);
}

TEST(Input, LongLineIsReadWhole) {
  // A raw length with 64 MiB of leading zeros is still 30 ticks.
  const std::size_t size = 64u << 20;
  std::string input = "i" + std::string(size, '0') + "30\n+4\n";
  const Outcome outcome = RunProgram({}, input);
  EXPECT_EQ(outcome.out, Lines({"i30", "4 + i30"}));
  EXPECT_EQ(outcome.exit_status, 0);
  if (!UnderRunner()) {
    EXPECT_LE(outcome.max_rss_kib, 3 * static_cast<long>(size >> 10) + 4096);
  }
}

// Running out of memory is fatal like a console failure, and what was answered before stays.
TEST(Memory, RunningOutIsReportedWithStatus1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  if (UnderRunner()) GTEST_SKIP() << "the runner needs more address space than the limit leaves";
  const std::size_t limit = 64u << 20;
  const std::string input = "4\n+8\ni" + std::string(2 * limit, '0') + "30\n+4\n";
  const Outcome outcome = RunProgram({}, input, {}, {}, limit);
  EXPECT_EQ(outcome.out, Lines({"4", "4 + 8"}));
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_TRUE(IsFatalReport(outcome.err, "cannot allocate memory", "out of memory"));
}

}  // namespace
}  // namespace quavix::testing
