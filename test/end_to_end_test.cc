// The built program, run as a user runs it: bytes in on standard input, bytes and status out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

class Answers : public ::testing::TestWithParam<Dialogue> {};

TEST_P(Answers, EveryLineByteForByte) {
  const Dialogue& d = GetParam();
  const Outcome outcome = RunProgram({}, d.input);
  EXPECT_EQ(outcome.out, d.output);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, Answers,
    ::testing::Values(
        Dialogue{"ExampleRun", "4\n+8.\n*2\nx\n/3\n-i30\n\nq\n",
                 Lines({"4", "4 + 8 + 16", "2 + 4 + 8", "Syntax Error !", "4 + 32 + i40",
                        "4 + 32 + i10", "0"})},
        Dialogue{"BlanksAnywhere", " + 8 .\n\t4\t.\t\n  \t \n- i 3 0\n* 1 0\n/ 2\n",
                 Lines({"8 + 16", "4 + 8", "0", "-i30", "-16 - 64", "-32 - i30"})},
        Dialogue{"CarriageReturnsAreDropped", "4\r\n+\r8\r.\r\n\r\n\r",
                 Lines({"4", "4 + 8 + 16", "0", "0"})},
        Dialogue{
            "RejectedLineKeepsTheTotal", "1.\nI30\n4...\n=4\n+-4\n*-1\n/0\ni961\n+i30\n",
            Lines({"1 + 2", "Syntax Error !", "Syntax Error !", "Syntax Error !", "Syntax Error !",
                   "Syntax Error !", "Syntax Error !", "Syntax Error !", "1 + 2 + i30"})},
        Dialogue{"QuitWordsWithBlanks", "4\n e x\ti t \n8\n", Lines({"4"})},
        Dialogue{"QuitAndQ", "4\nquit\n8\n", Lines({"4"})},
        Dialogue{"ShortQuit", "4\n\tq \n8\n", Lines({"4"})},
        Dialogue{"QuitWordsAreCaseSensitive", "Exit\nQUIT\nQ\nexit now\nq\n",
                 Lines({"Syntax Error !", "Syntax Error !", "Syntax Error !", "Syntax Error !"})},
        Dialogue{"EndOfInputEndsTheProgram", "4\n+8\n", Lines({"4", "4 + 8"})},
        Dialogue{"LastLineWithoutLineFeed", "4\n+8", Lines({"4", "4 + 8"})},
        Dialogue{"NoInputAtAll", "", Lines({})}, Dialogue{"OnlyAnEmptyLine", "\n", Lines({"0"})},
        Dialogue{"NulAndHighBytesAreNoCommand", std::string("4\0\n\xff\n\xc2\xbd\n8\n", 10),
                 Lines({"Syntax Error !", "Syntax Error !", "Syntax Error !", "8"})},
        Dialogue{"HexadecimalOperands", "i$3C0\n*0x2\n/X4\n+i$1e\n",
                 Lines({"4", "2", "8", "8 + i30"})},
        Dialogue{"WrapsAroundAt32Bits", "1\n*600000\ni1\n*2147483647\n+i1\n",
                 Lines({"1", "-1*518481 - 16 - i16", "i1", "1*559240 + 2 + 32 + i7",
                        "-1*559240 - 2 - 32 - i8"})},
        Dialogue{"TotalsOfTheFormatTable",
                 "i30\ni59\n64\n64.\n64..\n1.\n1\n*2\n*3\n/2\n+1.\n-i1\n+i1\n",
                 Lines({"i30", "i59", "64", "64 + i30", "64 + i45", "1 + 2", "1", "1*2", "1*6",
                        "1*3", "1*4 + 2", "1*4 + 4 + 8 + 16 + 32 + 64 + i59", "1*4 + 2"})}),
    DialogueName);

// A console failure: the report on standard error, status 1, and the answers before it kept.
struct Failure {
  std::string name;
  std::vector<std::string> args = {};
  std::string input = {};
  Stream in = {}, out = {}, err = {};
  std::string what = {}, posix_reason = {};  // of the report, when `err` is a pipe
  std::string output = {};  // what still reaches standard output, when that is a pipe
};

void PrintTo(const Failure& failure, std::ostream* os) { *os << failure.name; }

std::string Repeated(std::string_view line, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

class Failures : public ::testing::TestWithParam<Failure> {};

TEST_P(Failures, AreReportedWithStatus1) {
  const Failure& f = GetParam();
  const Outcome outcome = RunProgram(f.args, f.input, f.in, f.out, 0, f.err);
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_EQ(outcome.out, f.output);
  if (f.err.kind == Stream::kPipe) {
    EXPECT_TRUE(IsFatalReport(outcome.err, f.what, f.posix_reason));
  }
}

const Stream kFull = {Stream::kPath, "/dev/full"};
const Stream kClosed = {Stream::kClosed, ""};
// A reader that goes away is a failed write: status 1 and a report, not a death by SIGPIPE.
const Stream kNoReader = {Stream::kBrokenPipe, ""};
const std::string kCannotWrite = "cannot write standard output";
const std::string kCannotRead = "cannot read standard input";
const std::string kNoSpace = "No space left on device";

INSTANTIATE_TEST_SUITE_P(
    Console, Failures,
    ::testing::Values(
        Failure{.name = "FullDiskAtTheEnd",
                .input = "4\n",
                .out = kFull,
                .what = kCannotWrite,
                .posix_reason = kNoSpace},
        Failure{.name = "FullDiskOnAWholeBlock",
                .input = Repeated("4\n", 100),
                .out = kFull,
                .what = kCannotWrite,
                .posix_reason = kNoSpace},
        Failure{.name = "HelpToAFullDisk",
                .args = {"--help"},
                .out = kFull,
                .what = kCannotWrite,
                .posix_reason = kNoSpace},
        Failure{.name = "GreetingToAFullDisk",
                .args = {"--hey"},
                .out = kFull,
                .what = kCannotWrite,
                .posix_reason = kNoSpace},
        Failure{.name = "ClosedStandardOutput",
                .input = "4\n",
                .out = kClosed,
                .what = kCannotWrite,
                .posix_reason = "Bad file descriptor"},
        Failure{.name = "ReaderGoneAtTheEnd",
                .input = "4\n",
                .out = kNoReader,
                .what = kCannotWrite,
                .posix_reason = "Broken pipe"},
        Failure{.name = "ReaderGoneOnAWholeBlock",
                .input = Repeated("4\n", 1000),
                .out = kNoReader,
                .what = kCannotWrite,
                .posix_reason = "Broken pipe"},
        Failure{.name = "StandardInputIsAFolder",
                .in = {Stream::kPath, "/"},
                .what = kCannotRead,
                .posix_reason = "Is a directory"},
        Failure{.name = "ClosedStandardInput",
                .in = kClosed,
                .what = kCannotRead,
                .posix_reason = "Bad file descriptor"},
        // With nowhere to report, the status alone tells of the failure.
        Failure{.name = "FullDiskForBothOutputs", .input = "4\n", .out = kFull, .err = kFull},
        Failure{.name = "FullDiskAndNoStandardError", .input = "4\n", .out = kFull, .err = kClosed},
        Failure{.name = "HelpToFullDisksOnly", .args = {"--help"}, .out = kFull, .err = kFull}),
    [](const auto& param_info) { return param_info.param.name; });

// A pseudo-terminal in raw mode, so that bytes pass unchanged.
PseudoTerminal OpenRawTerminal() { return OpenPseudoTerminal(RawSettings()); }

// Reading standard input fails after some answers: they are written out before the report. The
// input is the master side of a terminal, which fails with EIO once the other side is closed, or a
// socket, which fails with ECONNRESET once the other end is closed with bytes left unread there.
// The runner reads a socket as a file too, but makes a terminal a console.
TEST(Input, ReadErrorAfterAnswersKeepsThem) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const PseudoTerminal terminal = OpenRawTerminal();
  int socket[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, socket), 0);
  const struct {
    std::string name;
    int program_end, test_end;
    std::string reason;
  } inputs[] = {{"terminal", terminal.master, terminal.slave, "Input/output error"},
                {"socket", socket[1], socket[0], "Connection reset by peer"}};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    if (UnderRunner() && input.name == "terminal") continue;
    Session session = StartWithPipes({}, {Stream::kDescriptor, "", input.program_end});
    ASSERT_EQ(write(input.test_end, "4\n+8\n", 5), 5);
    ASSERT_TRUE(WaitUntilBlockedReading(session, input.program_end));
    EXPECT_EQ(ReceiveReady(session), "") << "the answers are held in the buffer";
    ASSERT_EQ(write(input.program_end, "x", 1), 1);  // for the test's end, which does not read it
    close(input.test_end);
    close(input.program_end);
    EXPECT_EQ(Receive(session, std::string::npos), Lines({"4", "4 + 8"}));
    EXPECT_TRUE(IsFatalReport(ReceiveErrors(session), kCannotRead, input.reason));
    EXPECT_EQ(EndInputAndWait(session), 1);
  }
}

// A terminal whose other side has gone fails the next write, which is reported like any other.
TEST(Output, TerminalWhoseOtherSideClosedIsReportedWithStatus1) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  const PseudoTerminal terminal = OpenRawTerminal();
  Session session = StartWithPipes({}, {}, {Stream::kDescriptor, "", terminal.slave});
  close(terminal.slave);
  Session screen = session;
  screen.from_program = terminal.master;
  Send(session, "4\n");
  EXPECT_EQ(Receive(screen, 2), "4\n");
  close(terminal.master);
  Send(session, "+8\n");
  EXPECT_TRUE(IsFatalReport(ReceiveErrors(session), kCannotWrite, "Input/output error"));
  EXPECT_EQ(EndInputAndWait(session), 1);
}

// What the reader got before it went away is every whole block answered by then; the next write
// fails.
TEST(Output, ReaderThatGoesAwayMidRunKeepsWhatItGot) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  Session session = StartWithPipes({});
  std::string answers;
  for (int i = 0; i < 200; ++i) {
    Send(session, "4\n");
    answers += Lines({"4"});
  }
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  EXPECT_EQ(ReceiveReady(session), answers.substr(0, answers.size() / 128 * 128));
  close(session.from_program);
  // Sent in one write, which the pipe takes whole even if the program has gone.
  Send(session, Repeated("+64\n", 200));
  session.from_program = dup(session.to_program);  // for EndInputAndWait to close
  EXPECT_TRUE(IsFatalReport(ReceiveErrors(session), kCannotWrite, "Broken pipe"));
  EXPECT_EQ(EndInputAndWait(session), 1);
}

// Each time the program asks for more input, exactly the whole 128-byte blocks of what it has
// answered have arrived: the bytes of a block that ends inside an answer come with that answer,
// the bytes after it wait for the next block or the end.
TEST(Output, FileOrPipeGetsWhole128ByteBlocks) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const std::pair<std::string, std::string> exchanges[] = {
      {"4\n", "4"}, {"+8.\n", "4 + 8 + 16"}, {"x\n", "Syntax Error !"}};
  Session session = StartWithPipes({});
  std::string expected, received;
  for (int i = 0; i < 36; ++i) {
    const auto& [line, answer] = exchanges[i % 3];
    Send(session, line);
    expected += Lines({answer});
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << "line " << i + 1;
    received += ReceiveReady(session);
    ASSERT_EQ(received, expected.substr(0, expected.size() / 128 * 128)) << "line " << i + 1;
  }
  for (std::size_t end = 128; end <= expected.size(); end += 128) {
    ASSERT_NE(expected[end - 1], '\n') << "a block ends with an answer: it proves less";
  }
  Send(session, "q\n");
  received += Receive(session, expected.size() - received.size());
  EXPECT_EQ(received, expected);
  EXPECT_EQ(ReceiveReady(session), "");
  EXPECT_EQ(EndInputAndWait(session), 0);
}

// A long run of answers, with the input in a file for the program's standard input.
struct LongRun {
  std::filesystem::path input_file;
  std::string answers;
};

LongRun MakeLongRun(const std::string& name) {
  LongRun run{std::filesystem::path(::testing::TempDir()) / (name + "_input.txt"), ""};
  std::ofstream file(run.input_file, std::ios::binary);
  for (int i = 0; i < 60000; ++i) {
    file << (i % 2 == 0 ? "4\n" : "+8.\n");
    run.answers += Lines({i % 2 == 0 ? "4" : "4 + 8 + 16"});
  }
  return run;
}

// Standard output on a socket that keeps each write a message of its own, so that every write is
// seen: the test's end and the program's.
struct MessageSocket {
  int test_end = -1;
  int program_end = -1;
};

MessageSocket OpenMessageSocket() {
  int ends[2] = {-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  return {ends[0], ends[1]};
}

// Receives every write up to the end and checks that each is one whole block of the answers, in
// order, and the last one the rest.
void ExpectWholeBlocks(int socket, const std::string& answers) {
  std::string received;
  std::vector<std::size_t> sizes;
  char message[4096];
  ssize_t n = 0;
  while ((n = recv(socket, message, sizeof message, 0)) > 0) {
    received.append(message, static_cast<std::size_t>(n));
    sizes.push_back(static_cast<std::size_t>(n));
  }
  EXPECT_EQ(received, answers);
  ASSERT_EQ(sizes.size(), (answers.size() + 127) / 128);
  for (std::size_t i = 0; i + 1 < sizes.size(); ++i) ASSERT_EQ(sizes[i], 128u) << "write " << i;
  EXPECT_EQ(sizes.back(), answers.size() - (sizes.size() - 1) * 128);
}

// A long run into a reader that takes its time. The test reads nothing until the program has
// filled all its room for output and waits (its main thread waiting, another blocked in a write of
// standard output): every write is still one whole block, in order.
TEST(Output, LongRunToASlowReaderIsWrittenInWholeBlocksInOrder) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  if (UnderRunner()) GTEST_SKIP() << "POSIX sockets and /proc";
  const LongRun run = MakeLongRun("slow_reader");
  const MessageSocket socket = OpenMessageSocket();
  Session session = StartWithPipes({}, {Stream::kPath, run.input_file.string()},
                                   {Stream::kDescriptor, "", socket.program_end});
  close(socket.program_end);
  EXPECT_TRUE(WaitUntilBlockedWriting(session))
      << "the program did not come to wait for the reader";
  ExpectWholeBlocks(socket.test_end, run.answers);
  close(socket.test_end);
  EXPECT_EQ(EndInputAndWait(session), 0);
  std::filesystem::remove(run.input_file);
}

// Where no thread can be started, as on a system at its limit of threads, the blocks are written
// at once, all the same.
TEST(Output, WithoutAThreadEveryBlockIsWrittenAtOnce) {
  if (UnderRunner()) GTEST_SKIP() << "POSIX sockets and LD_PRELOAD";
  if (!PreloadsWork()) GTEST_SKIP() << kNoPreloads;
  const LongRun run = MakeLongRun("no_threads");
  const MessageSocket socket = OpenMessageSocket();
  Launch launch;
  launch.in = {Stream::kPath, run.input_file.string()};
  launch.out = {Stream::kDescriptor, "", socket.program_end};
  launch.preloads = {QUAVIX_NO_THREADS};  // after QUAVIX_PRELOAD's, which keeps the late start
  Session session = StartWith({}, launch);
  close(socket.program_end);
  ExpectWholeBlocks(socket.test_end, run.answers);
  close(socket.test_end);
  EXPECT_EQ(ReceiveErrors(session), "no thread\n") << "the program asked for a thread once";
  EXPECT_EQ(EndInputAndWait(session), 0);
  std::filesystem::remove(run.input_file);
}

TEST(Terminal, EveryAnswerShowsBeforeTheNextLineAndCtrlDEnds) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  Session session = StartInTerminal({});
  const std::pair<std::string, std::string> exchanges[] = {{"4\n", "4\r\n"},
                                                           {"+8.\n", "4 + 8 + 16\r\n"},
                                                           {"x\n", "Syntax Error !\r\n"},
                                                           {"\n", "0\r\n"}};
  for (const auto& [line, answer] : exchanges) {
    Send(session, line);
    EXPECT_EQ(Receive(session, answer.size()), answer) << line;
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << line;
  }
  // Half a line is no input for the program yet: it stays blocked, and the rest completes it.
  Send(session, "+8");
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  Send(session, ".\n");
  const std::string answer = "8 + 16\r\n";
  EXPECT_EQ(Receive(session, answer.size()), answer);
  Send(session, "\x04");
  EXPECT_EQ(EndInputAndWait(session), 0);
}

// A piece of an input made as it is sent: a text, or a run of `count` copies of one byte.
struct Piece {
  std::string text;
  std::size_t count = 0;
  char byte = 0;
};

Piece Run(std::size_t count, char byte) { return {"", count, byte}; }

// Writes the pieces to `fd` until they are all written or the reader has gone.
void SendPieces(int fd, const std::vector<Piece>& pieces) {
  std::string run;
  for (const Piece& piece : pieces) {
    std::string_view bytes = piece.text;
    std::size_t left = piece.count;
    if (left > 0) run.assign(std::min<std::size_t>(left, 1 << 20), piece.byte);
    while (!bytes.empty() || left > 0) {
      if (bytes.empty()) {
        bytes = std::string_view(run).substr(0, left);
        left -= bytes.size();
      }
      const ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the program has quit
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
}

// Runs the program with the pieces on standard input, sent by a thread of the test as the program
// reads them, so that neither side holds the whole input.
Outcome RunWithPieces(const std::vector<Piece>& pieces) {
  Session session = StartWithPipes({});
  std::thread sender([&pieces, to_program = session.to_program] {
    SendPieces(to_program, pieces);
    close(to_program);
  });
  Outcome outcome;
  outcome.out = Receive(session, std::string::npos, 6 * kPatience);
  sender.join();
  session.to_program = -1;
  outcome.err = ReceiveErrors(session);
  outcome.exit_status = EndInputAndWait(session, &outcome);
  return outcome;
}

struct LongLine {
  std::string name;
  std::vector<Piece> pieces;
  std::string short_form;  // the same input without its long runs
};

void PrintTo(const LongLine& line, std::ostream* os) { *os << line.name; }

class LongLines : public ::testing::TestWithParam<LongLine> {};

// A line of any length is answered as its short form is, and the program's memory stays small
// however long the line is (from a pipe, read in pieces of the pipe's size).
TEST_P(LongLines, AreAnsweredAsTheirShortFormInBoundedMemory) {
  const LongLine& line = GetParam();
  const Outcome short_outcome = RunProgram({}, line.short_form);
  const Outcome outcome = RunWithPieces(line.pieces);
  EXPECT_EQ(outcome.out, short_outcome.out);
  EXPECT_EQ(outcome.err, short_outcome.err);
  EXPECT_EQ(outcome.exit_status, short_outcome.exit_status);
  // A sanitizer's run time takes far more memory of its own, and a runner's memory is that of
  // the runner.
  bool measured = !UnderRunner();
#if defined(QUAVIX_BUILT_EXE_HAS_SANITIZER)
  measured = measured && ProgramPath() != QUAVIX_BUILT_EXE;
#endif
  if (measured) {
    // The peak of the program's process counts the test's own pages that the fork copied, before
    // the program ran: where the test's process has grown past the bound, as when every test runs
    // in one process, the bound is that much and 1 MiB more. A line held whole is still 64 MiB.
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    const long bound = std::max<long>(8 * 1024, self.ru_maxrss + 1024);
    EXPECT_LE(outcome.max_rss_kib, bound) << "KiB of peak memory";
  }
}

constexpr std::size_t kLongRun = std::size_t{64} << 20;

// Lines after a long one, which are read with it.
std::string ShortLines() {
  std::string lines;
  for (int i = 0; i < 10; ++i) lines += "4\n+8\n-16\n";
  return lines;
}

std::vector<Piece> EightLongLines() {
  std::vector<Piece> pieces;
  for (int i = 0; i < 8; ++i) {
    pieces.push_back(Run(kLongRun, i % 2 == 0 ? ' ' : '\t'));
    pieces.push_back({"+4\n"});
  }
  return pieces;
}

INSTANTIATE_TEST_SUITE_P(
    Input, LongLines,
    ::testing::Values(
        LongLine{"BlanksThen4AndShortLines", {Run(kLongRun, ' '), {ShortLines()}}, ShortLines()},
        LongLine{"PlusTabsEightDotted", {{"4\n+"}, Run(kLongRun, '\t'), {"8.\n"}}, "4\n+8.\n"},
        LongLine{"NoCommand", {Run(kLongRun, 'x'), {"\n4\n"}}, "x\n4\n"},
        LongLine{
            "RawLengthWithLeadingZeros", {{"i"}, Run(kLongRun, '0'), {"30\n+4\n"}}, "i30\n+4\n"},
        LongLine{"FactorWithLeadingZeros", {{"4\n*"}, Run(kLongRun, '0'), {"3\n"}}, "4\n*3\n"},
        LongLine{"NulsWithoutLineEnd", {{"4\n"}, Run(kLongRun, '\0')}, std::string("4\n\0", 3)},
        LongLine{"FourBlanksQ", {{"4"}, Run(kLongRun, ' '), {"q\n8\n"}}, "4q\n8\n"},
        LongLine{"QuitAmidBlanks",
                 {{"4\n"}, Run(kLongRun / 2, ' '), {"q"}, Run(kLongRun / 2, '\t'), {"\n8\n"}},
                 "4\nq\n8\n"},
        LongLine{
            "QuitWordSplitByBlanks", {{"4\nqu"}, Run(kLongRun, ' '), {"it\n8\n"}}, "4\nquit\n8\n"},
        LongLine{"CarriageReturnsInside", {{"1"}, Run(kLongRun, '\r'), {"6\r\n"}}, "16\n"},
        LongLine{"EightInARow", EightLongLines(), "+4\n+4\n+4\n+4\n+4\n+4\n+4\n+4\n"}),
    [](const auto& param_info) { return param_info.param.name; });

// Runs the program with `input` in a file as its standard input, so that it reads whole blocks.
Outcome RunWithInputFile(std::string_view input) {
  std::string path = (std::filesystem::temp_directory_path() / "quavix-input-XXXXXX").string();
  const int fd = mkstemp(path.data());
  if (fd < 0) {
    ADD_FAILURE() << "cannot make a temporary file";
    return {};
  }
  const bool written = write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
  close(fd);
  Outcome outcome;
  if (written) {
    outcome = RunProgram({}, "", {Stream::kPath, path});
  } else {
    ADD_FAILURE() << "cannot write the temporary file";
  }
  std::filesystem::remove(path);
  return outcome;
}

// Lines of every kind the input reading tells apart (plain, with blanks, with carriage returns at
// the end or within, empty, of about or more than the 64 bytes looked at in one go), in an order
// that puts their ends at every place of those 64 bytes and of the blocks read, from a file (whole
// blocks) and from a pipe.
TEST(Input, EveryKindOfLineWhereverTheReadsFall) {
  const std::pair<std::string, std::string> kinds[] = {
      {"4", "4"},
      {" 8 .", "8 + 16"},
      {"16\r", "16"},
      {"\t", "0"},
      {"", "0"},
      {"i30", "i30"},
      {"2 \r", "2"},
      {"x", "Syntax Error !"},
      {"1..", "1 + 2 + 4"},
      {std::string(100, ' ') + "4", "4"},
      {"i" + std::string(70, '0') + "30", "i30"},
      {"3\t2", "32"},
      {"1\r6", "16"},
      {"\r", "0"},
      {"4\r\r", "4"},
      {" \r\t2\r", "2"},
      {std::string(62, ' ') + "2", "2"},
      {"i" + std::string(60, '0') + "60", "64"},
  };
  std::string input;
  std::vector<std::string> answers;
  std::uint32_t random = 1;
  while (input.size() < 300'000) {
    random = random * 1664525u + 1013904223u;
    const auto& [line, answer] = kinds[(random >> 16) % std::size(kinds)];
    input += line + "\n";
    answers.push_back(answer);
  }
  const std::string expected = Lines(answers);
  EXPECT_EQ(RunProgram({}, input).out, expected) << "from a pipe";

  const Outcome outcome = RunWithInputFile(input);
  EXPECT_EQ(outcome.out, expected) << "from a file";
  EXPECT_EQ(outcome.exit_status, 0);
}

// A line with a carriage return that ends at each place near the end of a whole block read from a
// file: the bytes after it are looked at 64 at a time from there, all within the room of the block
// (which the sanitizer build checks).
TEST(Input, CarriageReturnLineAtTheEndOfABlock) {
  for (std::size_t lines_before = 32'740; lines_before < 32'800; ++lines_before) {
    std::string input;
    for (std::size_t i = 0; i < lines_before; ++i) input += "4\n";
    input += "16\r\n";
    std::vector<std::string> answers(lines_before, "4");
    answers.push_back("16");
    for (int i = 0; i < 100; ++i) {
      input += "8\n";
      answers.push_back("8");
    }
    const Outcome outcome = RunWithInputFile(input);
    ASSERT_EQ(outcome.out, Lines(answers)) << lines_before << " lines before";
    ASSERT_EQ(outcome.err, "") << lines_before << " lines before";
    ASSERT_EQ(outcome.exit_status, 0) << lines_before << " lines before";
  }
}

// However long a line from a pipe, the program needs no more memory for it: under a limit of
// address space it reads a line of twice as many bytes. (Memory can still run out at a terminal,
// in the line editor: line_editing_end_to_end_test.cc.)
TEST(Memory, ALongLineFitsInALimit) {
  // qemu-user takes address space of its own beyond the limit, before the program runs.
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
#if defined(QUAVIX_BUILT_EXE_HAS_SANITIZER)
  if (ProgramPath() == QUAVIX_BUILT_EXE) {
    GTEST_SKIP() << "the sanitizer needs more address space than the limit leaves";
  }
#endif
  if (UnderRunner()) GTEST_SKIP() << "the runner needs more address space than the limit leaves";
  const std::size_t limit = 64u << 20;
  const std::string input = "4\n+8\ni" + std::string(2 * limit, '0') + "30\n+4\n";
  const Outcome outcome = RunProgram({}, input, {}, {}, limit);
  EXPECT_EQ(outcome.out, Lines({"4", "4 + 8", "i30", "4 + i30"}));
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace quavix::testing
