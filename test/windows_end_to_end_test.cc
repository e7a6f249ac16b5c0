// What only the Windows program does, run through QUAVIX_RUNNER (Wine): Ctrl-Z ending a line, CR LF
// line breaks, the raw command line split by the program itself, output in 128-byte blocks to a
// file, and a console that gets every line at once. Skips itself when no runner is set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kPatience = 10s;  // how long an answer that is due may take to arrive
constexpr auto kQuiet = 300ms;   // how long to wait for output that must not come

const std::string kHelp =
    "quavix.exe 0.1\r\nby the quavix authors\r\nUsage: Read the \"ReadMe.txt\".\r\n";
const std::string kGreeting = "Hi, Zandrel !\r\n";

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

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Starts `words` through the runner with the given descriptors as its standard streams.
pid_t Spawn(const std::vector<std::string>& words, int in, int out, int err) {
  std::vector<std::string> command = RunnerWords();
  command.insert(command.end(), words.begin(), words.end());
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> argv;
    for (std::string& word : command) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Dialogue {
  std::string name;
  std::string input;
  std::string output;  // byte for byte, whatever QUAVIX_LINE_BREAK says
};

void PrintTo(const Dialogue& d, std::ostream* os) { *os << d.name; }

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
    [](const auto& param_info) { return param_info.param.name; });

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
    const int in_fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = Spawn({"cmd", "/c", WindowsPath(batch)}, in_fd, out_fd, err_fd);
    for (int fd : {in_fd, out_fd, err_fd}) close(fd);
    EXPECT_EQ(WaitFor(pid), 0) << c.arguments;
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

TEST_F(Windows, FileGetsWhole128ByteBlocks) {
  // Close-on-exec, so that the program holds no end of its input pipe but its standard input.
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  const fs::path out = dir_ / "out";
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = Spawn({ProgramPath()}, in[0], out_fd, STDERR_FILENO);
  close(in[0]);
  close(out_fd);
  const auto file_size = [&] {
    std::error_code error;
    const auto size = fs::file_size(out, error);
    return error ? 0 : size;
  };

  // 85 answers "4" with CR LF are 255 bytes: one whole block now, the rest at the end. A program
  // that wrote each line, or emptied the buffer before each read, would have written them all.
  std::string lines, expected;
  for (int i = 0; i < 85; ++i) {
    lines += "4\n";
    expected += "4\r\n";
  }
  ASSERT_EQ(write(in[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (file_size() < 128 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(kQuiet);
  EXPECT_EQ(ReadFile(out), expected.substr(0, 128));

  close(in[1]);
  EXPECT_EQ(WaitFor(pid), 0);
  EXPECT_EQ(ReadFile(out), expected);
}

// The reason is the system's message without its full stop and line break.
TEST_F(Windows, FatalReportIsOneLineWithTheSystemsReason) {
  const struct {
    Stream in, out;
    std::string report;
  } cases[] = {
      {{}, {Stream::kPath, "/dev/full"}, "quavix: cannot write standard output: Disk full\r\n"},
      {{},
       {Stream::kBrokenPipe, ""},
       "quavix: cannot write standard output: Pipe not connected\r\n"},
      {{Stream::kPath, "/"}, {}, "quavix: cannot read standard input: Invalid function\r\n"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = RunProgram({}, "4\n", c.in, c.out);
    EXPECT_EQ(outcome.err, c.report);
    EXPECT_EQ(outcome.exit_status, 1) << c.report;
  }
}

// Ctrl-C (which Wine makes of SIGINT) writes out the answers buffered for the file or pipe, then
// ends the program with the status of a Ctrl-C, STATUS_CONTROL_C_EXIT, whose low byte POSIX shows.
TEST_F(Windows, CtrlCWritesOutTheAnswersAndEnds) {
  Session session = StartWithPipes({});
  Send(session, "4\n+8\n");
  ASSERT_TRUE(WaitUntilBlockedReading(session, kPatience));
  ASSERT_EQ(kill(session.pid, SIGINT), 0);
  EXPECT_EQ(Receive(session, 100, kPatience), "4\r\n4 + 8\r\n");
  EXPECT_EQ(ReceiveErrors(session, kPatience), "");
  EXPECT_EQ(EndInputAndWait(session), 0xC000013A & 0xFF) << "the program did not end by Ctrl-C";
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
