// What only the Windows program does, run through QUAVIX_RUNNER (Wine): Ctrl-Z ending a line, CR LF
// line breaks, the raw command line split by the program itself, output in 128-byte blocks to a
// file, and a console that gets every line at once. Skips itself when no runner is set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

namespace fs = std::filesystem;

const std::string kHelp =
    "quavix.exe " QUAVIX_VERSION "\r\nby the quavix authors\r\nUsage: Read the \"ReadMe.txt\".\r\n";
const std::string kGreeting = "Hi, Zandrel !\r\n";
// The exit status of a Ctrl-C, STATUS_CONTROL_C_EXIT, of which POSIX shows the low byte.
constexpr int kCtrlCStatus = 0xC000013A & 0xFF;

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!UnderRunner()) GTEST_SKIP() << "needs QUAVIX_RUNNER to run the Windows program";
    char pattern[] = "/tmp/quavix-windows-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  fs::path dir_;
};

// The path under which the runner's Windows sees a file of this machine.
std::string WindowsPath(const fs::path& path) {
  std::string text = "Z:" + fs::absolute(path).string();
  for (char& ch : text) {
    if (ch == '/') ch = '\\';
  }
  return text;
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class WindowsAnswers : public Windows, public ::testing::WithParamInterface<Dialogue> {};

TEST_P(WindowsAnswers, ByteForByte) {
  const Outcome outcome = RunProgram({}, GetParam().input);
  EXPECT_EQ(outcome.out, GetParam().output);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, WindowsAnswers,
    ::testing::Values(
        Dialogue{"LinesEndInCrLf", "4\n+8.\r\nx\n\n", "4\r\n4 + 8 + 16\r\nSyntax Error !\r\n0\r\n"},
        Dialogue{"CtrlZEndsALine", "4\x1a+8\x1a*2\n", "4\r\n4 + 8\r\n2 + 4\r\n"},
        Dialogue{"CtrlZAloneIsAnEmptyLine", "4\x1a\x1a\x1a", "4\r\n0\r\n0\r\n"},
        // The carriage return after Ctrl-Z stands on a line of its own, which is empty once it is
        // dropped.
        Dialogue{"CtrlZBeforeCrLf", "4\r\n*2\x1a\r\n", "4\r\n2\r\n0\r\n"},
        Dialogue{"CtrlZDoesNotEndInput",
                 "\x1a"
                 "4\x1a+4",
                 "0\r\n4\r\n2\r\n"},
        Dialogue{"CtrlZEndsAQuitWord",
                 "4\x1a q \x1a"
                 "8\n",
                 "4\r\n"},
        Dialogue{"CtrlZInsideAWord", "ex\x1ait\nq\n", "Syntax Error !\r\nSyntax Error !\r\n"}),
    DialogueName);

// The raw command line goes to the program unchanged when a batch file starts it, so that the
// program's own splitting is what is tested.
TEST_F(Windows, CommandLineIsSplitByTheProgram) {
  const fs::path spaced = dir_ / "with space";
  fs::create_directory(spaced);
  fs::copy_file(ProgramPath(), spaced / "quavix.exe");
  const std::string quoted_program = "\"" + WindowsPath(spaced / "quavix.exe") + "\"";
  const std::string loop = "4\r\n";  // the answer to the input "4": the command loop ran

  const struct {
    std::string arguments;
    std::string output;
  } cases[] = {
      {"/?", kHelp},
      {"--hey", kGreeting},
      {"\"\" --hey", kGreeting},
      {"\"--hey\"", kGreeting},
      {"\"\" \"\" /h", kHelp},
      {"\"\"\"\" -h", kHelp},
      {"--h\"e\"y", kGreeting},
      {"\"--hey\" -h", kGreeting},
      {"\"-h\" \"--hey\"", kHelp},
      {"--hey\t-h", kGreeting},
      {"", loop},
      {"\"\"", loop},
      {"\"--hey \"", loop},
      {"\" --hey\"", loop},
      {"x --hey", loop},
      {"\\\"--hey\\\"", loop},
      {"--HEY", loop},
  };
  const fs::path input = dir_ / "input";
  WriteFile(input, "4\n");
  for (const auto& c : cases) {
    const fs::path batch = dir_ / "run.bat";
    WriteFile(batch, "@echo off\r\n" + quoted_program + " " + c.arguments + "\r\n");
    const fs::path out = dir_ / "out", err = dir_ / "err";
    const Outcome outcome =
        RunCommand({"cmd", "/c", WindowsPath(batch)}, "", {Stream::kPath, input},
                   {Stream::kPath, out}, {Stream::kPath, err});
    EXPECT_EQ(outcome.exit_status, 0) << c.arguments;
    EXPECT_EQ(ReadFile(out), c.output) << c.arguments;
    EXPECT_EQ(ReadFile(err), "") << c.arguments;
  }
}

TEST_F(Windows, FileGetsAllOutputAtTheEnd) {
  std::string input, expected;
  for (int i = 0; i < 1000; ++i) {
    input += i % 2 == 0 ? "4\n" : "+8.\n";
    expected += i % 2 == 0 ? "4\r\n" : "4 + 8 + 16\r\n";
  }
  const fs::path in = dir_ / "in", out = dir_ / "out";
  WriteFile(in, input + "q");
  const Outcome outcome = RunProgram({}, "", {Stream::kPath, in}, {Stream::kPath, out});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(ReadFile(out), expected);
}

// Each time the program asks for more input, the file holds exactly the whole 128-byte blocks of
// what it has answered; the rest comes at the end. A program that wrote each line, or emptied its
// buffer before each read, would have written more.
TEST_F(Windows, FileGetsWhole128ByteBlocks) {
  const fs::path out = dir_ / "out";
  Session session = StartWithPipes({}, {}, {Stream::kPath, out});
  // Answers of 3, 12 and 16 bytes with CR LF: the blocks end inside answers.
  const std::pair<std::string, std::string> exchanges[] = {
      {"4\n", "4\r\n"}, {"+8.\n", "4 + 8 + 16\r\n"}, {"x\n", "Syntax Error !\r\n"}};
  std::string expected;
  for (int i = 0; i < 30; ++i) {
    const auto& [line, answer] = exchanges[i % 3];
    Send(session, line);
    expected += answer;
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << "line " << i + 1;
    ASSERT_EQ(ReadFile(out), expected.substr(0, expected.size() / 128 * 128)) << "line " << i + 1;
  }
  for (std::size_t end = 128; end <= expected.size(); end += 128) {
    ASSERT_NE(expected[end - 1], '\n') << "a block ends with an answer: it proves less";
  }
  EXPECT_EQ(EndInputAndWait(session), 0);
  EXPECT_EQ(ReadFile(out), expected);
}

// The messages that the runner's system gives for error codes, without the full stop and the line
// break of a sentence, as a report shows them. QUAVIX_ERROR_TEXT_EXE is a Windows program that
// writes the system's message for a code.
std::vector<std::string> SystemReasons(const std::vector<int>& codes) {
  const char* tool = std::getenv("QUAVIX_ERROR_TEXT_EXE");
  EXPECT_NE(tool, nullptr) << "QUAVIX_ERROR_TEXT_EXE is not set";
  std::vector<std::string> reasons;
  for (const int code : codes) {
    if (tool == nullptr) break;
    std::string text = RunCommand({tool, std::to_string(code)}, "").out;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.pop_back();
    }
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (!text.empty()) reasons.push_back(text);
  }
  return reasons;
}

// The report is one line with the system's reason for the failure. Which code a failure gives
// differs between Windows and its emulations, so any of the codes that stand for it will do.
TEST_F(Windows, FatalReportIsOneLineWithTheSystemsReason) {
  constexpr int kInvalidFunction = 1, kAccessDenied = 5, kHandleDiskFull = 39, kBrokenPipe = 109,
                kDiskFull = 112, kNoData = 232, kPipeNotConnected = 233;
  const struct {
    Stream in, out;
    std::string what;
    std::vector<int> codes;
  } cases[] = {
      {{},
       {Stream::kPath, "/dev/full"},
       "cannot write standard output",
       {kDiskFull, kHandleDiskFull}},
      {{},
       {Stream::kBrokenPipe, ""},
       "cannot write standard output",
       {kNoData, kPipeNotConnected, kBrokenPipe}},
      {{Stream::kPath, "/"}, {}, "cannot read standard input", {kInvalidFunction, kAccessDenied}},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunProgram({}, "4\n", c.in, c.out);
    EXPECT_EQ(outcome.exit_status, 1) << c.what;
    const std::string start = "quavix: " + c.what + ": ";
    ASSERT_TRUE(outcome.err.starts_with(start) && outcome.err.ends_with("\r\n")) << outcome.err;
    const std::string reason =
        outcome.err.substr(start.size(), outcome.err.size() - start.size() - 2);
    const std::vector<std::string> reasons = SystemReasons(c.codes);
    EXPECT_NE(std::find(reasons.begin(), reasons.end(), reason), reasons.end())
        << "reason: " << reason << "; the system's: " << ::testing::PrintToString(reasons);
  }
}

// Ctrl-C (which Wine makes of SIGINT) writes out the answers buffered for the file or pipe, then
// ends the program with the status of a Ctrl-C.
TEST_F(Windows, CtrlCWritesOutTheAnswersAndEnds) {
  Session session = StartWithPipes({});
  Send(session, "4\n+8\n");
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  ASSERT_EQ(kill(session.pid, SIGINT), 0);
  EXPECT_EQ(Receive(session, 100, kPatience), "4\r\n4 + 8\r\n");
  EXPECT_EQ(ReceiveErrors(session, kPatience), "");
  EXPECT_EQ(EndInputAndWait(session), kCtrlCStatus) << "the program did not end by Ctrl-C";
}

// Ctrl-C ends the program at once, with the status of a Ctrl-C, also when its output is a pipe
// that nobody reads: the program's own thread may wait in a write that does not return, with the
// output lock held, or the write-out of the buffered answers may meet the full pipe. What the pipe
// took is the start of the answers. A pipe takes whole 128-byte blocks up to its size.
TEST_F(Windows, CtrlCEndsTheProgramWhileNobodyReadsItsOutput) {
  const struct {
    std::string name;
    bool write_waits;  // the program's thread, else the write-out, meets the full pipe
  } cases[] = {{"the program waits in a write", true},
               {"the write-out meets the full pipe", false}};
  for (const auto& c : cases) {
    Session session = StartWithPipes({});
    const int pipe_size = fcntl(session.from_program, F_GETPIPE_SZ);
    ASSERT_GT(pipe_size, 0);
    ASSERT_EQ(pipe_size % 128, 0);
    // Pairs of answers of 15 bytes: twice the pipe, or the pipe and less than a block more.
    const std::string pair_answers = "4\r\n4 + 8 + 16\r\n";
    const int pairs = c.write_waits ? 2 * pipe_size / 15 : pipe_size / 15 + 1;
    std::string input, answers;
    for (int i = 0; i < pairs; ++i) {
      input += "4\n+8.\n";
      answers += pair_answers;
    }
    Send(session, input);
    if (c.write_waits) {
      ASSERT_TRUE(WaitUntilBlockedWriting(session)) << c.name;
    } else {
      ASSERT_TRUE(WaitUntilBlockedReading(session)) << c.name;
      int held = 0;
      ASSERT_EQ(ioctl(session.from_program, FIONREAD, &held), 0);
      ASSERT_EQ(held, pipe_size) << c.name << ": the whole blocks fill the pipe";
    }
    ASSERT_EQ(kill(session.pid, SIGINT), 0);
    Outcome ending;
    EXPECT_TRUE(WaitForEnd(session, ending)) << c.name << ": Ctrl-C did not end the program";
    EXPECT_EQ(ReceiveReady(session), answers.substr(0, static_cast<std::size_t>(pipe_size)))
        << c.name;
    EXPECT_EQ(ending.exit_status, kCtrlCStatus) << c.name;
    EndInputAndWait(session);
  }
}

// Under a terminal the runner gives the program a console, which echoes the input and adds its own
// control sequences; each answer must show before the next line is typed.
TEST_F(Windows, ConsoleGetsEveryLineAtOnce) {
  Session session = StartInTerminal({});
  // Enter is a carriage return to the console; the terminal must hand it over unchanged, also
  // before the console has set the terminal up itself.
  termios settings{};
  ASSERT_EQ(tcgetattr(session.to_program, &settings), 0);
  cfmakeraw(&settings);
  ASSERT_EQ(tcsetattr(session.to_program, TCSANOW, &settings), 0);
  const std::pair<std::string, std::string> exchanges[] = {{"+8.\r", "8 + 16\r"},
                                                           {"*2\r", "4 + 8\r"},
                                                           {"x\r", "Syntax Error !\r"},
                                                           {"+i1\r", "4 + 8 + i1\r"}};
  for (const auto& [line, answer] : exchanges) {
    Send(session, line);
    std::string screen;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (screen.find(answer) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      screen += Receive(session, 1, kPatience);
    }
    EXPECT_NE(screen.find(answer), std::string::npos) << line << " gave: " << screen;
  }
  Send(session, "q\r");
  EXPECT_EQ(EndInputAndWait(session), 0);
}

}  // namespace
}  // namespace quavix::testing
