// Requests to end and job control where the program talks to a terminal: blocked writing to a
// terminal whose output does not move, and stopped, resumed and ended as a job of an interactive
// shell. Each case looks at how the program ended, what arrived and the terminal's settings.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proc_view.h"
#include "program_session.h"

namespace quavix::testing {
namespace {

using namespace std::chrono_literals;

bool EditsLines() { return QUAVIX_LINE_EDITING_BUILT && !UnderRunner(); }
constexpr const char* kNoEditing = "the program under test edits no lines on a POSIX terminal";
constexpr const char* kNoSignals = "POSIX signals and terminals of the program itself";

// How a child changed, as waitpid gives it, in words.
std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "ended by " + SignalName(WTERMSIG(status));
  if (WIFSTOPPED(status)) return "stopped by " + SignalName(WSTOPSIG(status));
  return "status " + std::to_string(status);
}

::testing::AssertionResult EndedBy(std::optional<int> status, int signal) {
  if (!status) return ::testing::AssertionFailure() << "the program neither ended nor stopped";
  if (WIFSIGNALED(*status) && WTERMSIG(*status) == signal) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << DescribeStatus(*status);
}

::testing::AssertionResult StoppedBy(std::optional<int> status, int signal) {
  if (!status) return ::testing::AssertionFailure() << "the program neither ended nor stopped";
  if (WIFSTOPPED(*status) && WSTOPSIG(*status) == signal) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << DescribeStatus(*status);
}

::testing::AssertionResult ExitedWith(std::optional<int> status, int exit_status) {
  if (!status) return ::testing::AssertionFailure() << "the program neither ended nor stopped";
  if (WIFEXITED(*status) && WEXITSTATUS(*status) == exit_status) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << DescribeStatus(*status);
}

// Where the program's many answers go, to a terminal that takes no more of them: its output
// stopped (as by Ctrl-S), or a screen that nobody reads until the terminal's buffer is full.
enum class Jam { kStopped, kUnread };

struct BlockedWrite {
  std::string name;
  Jam jam;
  bool input_is_file;  // else a pipe, with more to come
  int signal;
};

void PrintTo(const BlockedWrite& row, std::ostream* os) { *os << row.name; }

class BlockedWritingToATerminal : public ::testing::TestWithParam<BlockedWrite> {};

// The program is blocked in a write to its terminal when the request to end comes: it ends at
// once, by that signal, and what came out is the start of its answers.
TEST_P(BlockedWritingToATerminal, EndsAtOnceByTheSignal) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  if (UnderRunner()) GTEST_SKIP() << kNoSignals;
  const BlockedWrite& row = GetParam();
  constexpr int kLines = 40000;
  std::string input, answers;
  for (int i = 0; i < kLines; ++i) {
    input += "4.\n";
    answers += "4 + 8\r\n";
  }
  const std::filesystem::path input_path =
      std::filesystem::path(::testing::TempDir()) /
      ("quavix-blocked-write-" + std::to_string(getpid()) + "-" + row.name);
  if (row.input_is_file) std::ofstream(input_path, std::ios::binary) << input;

  const auto [master, slave] = OpenPseudoTerminal(InteractiveSettings());
  int feed[2] = {-1, -1};
  ASSERT_EQ(pipe(feed), 0);
  if (row.jam == Jam::kStopped) {
    ASSERT_EQ(tcflow(slave, TCOOFF), 0);
  }

  Launch launch;
  launch.in = row.input_is_file ? Stream{Stream::kPath, input_path.string()}
                                : Stream{Stream::kDescriptor, "", feed[0]};
  launch.out = {Stream::kDescriptor, "", slave};
  launch.err = {Stream::kPath, "/dev/null"};
  Session session = StartWith({}, launch);
  const pid_t pid = session.pid;
  close(feed[0]);
  if (!row.input_is_file) {
    // As much as the pipe takes; its write end stays open, so that more may come.
    fcntl(feed[1], F_SETFL, O_NONBLOCK);
    std::string_view rest = input;
    for (ssize_t n; !rest.empty() && (n = write(feed[1], rest.data(), rest.size())) > 0;) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  EXPECT_TRUE(WaitUntilBlockedWriting(session, slave))
      << "the program did not come to wait for its terminal to take more";
  ASSERT_EQ(kill(pid, row.signal), 0);
  const bool ended = WaitUntilEnded(pid);
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(ended) << "the program still ran " << kPatience.count() << " ms later";
  EXPECT_TRUE(EndedBy(status, row.signal));

  if (row.jam == Jam::kStopped) tcflow(slave, TCOON);
  const std::string arrived = ReadReady(master);
  EXPECT_TRUE(answers.starts_with(arrived)) << arrived.size() << " bytes arrived";
  for (const int fd : {master, slave, feed[1], session.to_program, session.from_program}) close(fd);
  std::filesystem::remove(input_path);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, BlockedWritingToATerminal,
    ::testing::Values(BlockedWrite{"FileToStoppedTerminalSigterm", Jam::kStopped, true, SIGTERM},
                      BlockedWrite{"FileToStoppedTerminalSigint", Jam::kStopped, true, SIGINT},
                      BlockedWrite{"FileToStoppedTerminalSighup", Jam::kStopped, true, SIGHUP},
                      BlockedWrite{"PipeToUnreadTerminalSigterm", Jam::kUnread, false, SIGTERM},
                      BlockedWrite{"PipeToUnreadTerminalSigint", Jam::kUnread, false, SIGINT},
                      BlockedWrite{"PipeToUnreadTerminalSighup", Jam::kUnread, false, SIGHUP}),
    [](const auto& param_info) { return param_info.param.name; });

// The program as the foreground job of an interactive shell. A session leader stands in for the
// shell: the terminal is its controlling one, the program runs in a process group of its own
// below it (without a parent in the session, a stop signal would not stop it), and the test tells
// the leader what the shell would do.
class JobControl : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EditsLines()) GTEST_SKIP() << kNoEditing;
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  }

  void TearDown() override {
    if (job_.pid > 0 && !ended_) kill(job_.pid, SIGKILL);
    if (orders_ >= 0) close(orders_);  // the leader ends at the end of its orders
    if (leader_ > 0) {
      if (!WaitUntilEnded(leader_)) kill(leader_, SIGKILL);
      waitpid(leader_, nullptr, 0);
    }
    for (const int fd : {replies_, job_.to_program, job_.terminal}) {
      if (fd >= 0) close(fd);
    }
  }

  // Starts the leader and the program below it, with `ignored` set to be ignored before the
  // program starts, as `(trap '' TSTP; exec quavix)` does.
  void Start(std::vector<int> ignored = {}) {
    const auto [master, slave] = OpenPseudoTerminal(found_settings_);
    int orders[2], replies[2];
    ASSERT_EQ(pipe(orders), 0);
    ASSERT_EQ(pipe(replies), 0);
    TakeReportsOfProgram(job_);
    leader_ = fork();
    ASSERT_GE(leader_, 0);
    if (leader_ == 0) {
      setsid();
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that is killed leaves no leader behind
      ioctl(slave, TIOCSCTTY, 0);
      std::signal(SIGTTOU, SIG_IGN);  // the shell takes the terminal from the background
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(slave, getpid());
        std::signal(SIGTTOU, SIG_DFL);
        for (const int signal : ignored) std::signal(signal, SIG_IGN);
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
        setenv("TERM", "xterm", 1);
        ExecProgram({}, job_);
      }
      setpgid(job, job);
      for (const int fd : {master, orders[1], replies[0]}) close(fd);
      Serve(job, slave, orders[0], replies[1]);
    }
    close(orders[0]);
    close(replies[1]);
    orders_ = orders[1];
    replies_ = replies[0];
    const std::optional<int> job = Reply();
    ASSERT_TRUE(job) << "the leader did not start the program";
    job_.pid = *job;
    job_.to_program = job_.from_program = master;
    job_.terminal = slave;
    job_.screen = std::make_shared<TerminalScreen>(24, 80);
    ASSERT_TRUE(WaitUntilBlockedReading(job_)) << "the program did not start";
    ASSERT_NE(SettingsOf(slave), found_) << "the editor has the terminal in its own mode";
    ReceiveReady(job_);
  }

  // The leader: tells the program's process group, then does what it is told, one byte an order,
  // and replies to each: 'w' waits for the program to stop or end (its status); 'b' takes the
  // terminal back as the shell does when a job stops (0 or errno); 'f' gives it to the program.
  [[noreturn]] static void Serve(pid_t job, int terminal, int orders, int replies) {
    const auto reply = [&](int value) {
      if (write(replies, &value, sizeof value) != sizeof value) _exit(126);
    };
    reply(job);
    char order = 0;
    while (read(orders, &order, 1) == 1) {
      if (order == 'w') {
        int status = 0;
        while (waitpid(job, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        reply(status);
      } else {
        const pid_t group = order == 'b' ? getpgrp() : job;
        reply(tcsetpgrp(terminal, group) == 0 ? 0 : errno);
      }
    }
    _exit(0);
  }

  std::optional<int> Reply() {
    pollfd ready{replies_, POLLIN, 0};
    int value = 0;
    if (poll(&ready, 1, static_cast<int>(kPatience.count())) != 1 ||
        read(replies_, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) {
      return std::nullopt;
    }
    return value;
  }

  std::optional<int> Order(char order) {
    if (write(orders_, &order, 1) != 1) return std::nullopt;
    return Reply();
  }

  // The program's next stop or end, as the shell sees it.
  std::optional<int> NextChange() {
    const std::optional<int> status = Order('w');
    if (status && !WIFSTOPPED(*status)) ended_ = true;
    return status;
  }

  void TakeTerminalBack() { ASSERT_EQ(Order('b'), 0) << "tcsetpgrp to the shell"; }
  void GiveTerminal() { ASSERT_EQ(Order('f'), 0) << "tcsetpgrp to the program"; }
  void SignalJob(int signal) { ASSERT_EQ(kill(-job_.pid, signal), 0) << SignalName(signal); }

  // Ctrl-Z at the editor, and the shell's part in it: the program stops and the shell takes the
  // terminal back. The terminal is given back as found while the program is stopped.
  void Suspend() {
    Send(job_, "\x1a");
    --job_.sent;  // the terminal takes Ctrl-Z itself; the program never reads it
    ASSERT_TRUE(StoppedBy(NextChange(), SIGTSTP)) << "Ctrl-Z";
    TakeTerminalBack();
    EXPECT_EQ(SettingsOf(job_.terminal), found_) << "the terminal while the program is stopped";
    ReceiveReady(job_);
  }

  // Types `keys` and Enter at the editor: the program answers with `answer` on the next row.
  void ExpectAnswer(std::string_view keys, std::string_view answer) {
    Send(job_, keys);
    ASSERT_TRUE(WaitUntilBlockedReading(job_)) << "keys not taken";
    Send(job_, "\r");
    EXPECT_TRUE(AnswerShown(job_, answer)) << "the answer to " << keys;
  }

  // The terminal is the shell's, as the shell left it: its settings and its foreground group.
  void ExpectTerminalUntouched() {
    EXPECT_EQ(SettingsOf(job_.terminal), found_);
    EXPECT_EQ(tcgetpgrp(job_.to_program), leader_) << "the terminal's foreground process group";
    EXPECT_EQ(ReceiveReady(job_), "") << "written to the terminal in the background";
  }

  const termios found_settings_ = FoundSettings();
  const std::string found_ = SettingsAsSet(found_settings_);
  pid_t leader_ = -1;
  int orders_ = -1;
  int replies_ = -1;
  Session job_;
  bool ended_ = false;
};

// The shell's `kill %1` to the stopped program: it takes the terminal, then sends SIGTERM and
// SIGCONT to the job without giving it the terminal. The program ends by SIGTERM and touches
// nothing of the terminal; it must not stop again trying to.
TEST_F(JobControl, KillOfTheStoppedJobEndsItBySigterm) {
  Start();
  Send(job_, "+8");
  ASSERT_TRUE(WaitUntilBlockedReading(job_));
  Suspend();
  SignalJob(SIGTERM);
  SignalJob(SIGCONT);
  EXPECT_TRUE(EndedBy(NextChange(), SIGTERM));
  ExpectTerminalUntouched();
}

// `kill -TERM` to the stopped program, then `fg`: resumed in the foreground with the request to
// end pending, it ends before it reads. The line typed while it was stopped is all still there.
TEST_F(JobControl, RequestToEndMetAtFgTakesNoKey) {
  Start();
  Suspend();
  const std::string typed_ahead = "echo\n";
  Send(job_, typed_ahead);
  // The terminal takes the line in a moment after it is typed: only then does it count as unread.
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (Unread(job_.terminal) != static_cast<int>(typed_ahead.size()) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);  // the pace of the polling, no more
  }
  ASSERT_EQ(Unread(job_.terminal), static_cast<int>(typed_ahead.size())) << "the line typed";
  ASSERT_EQ(kill(job_.pid, SIGTERM), 0);
  GiveTerminal();
  SignalJob(SIGCONT);
  EXPECT_TRUE(EndedBy(NextChange(), SIGTERM));
  EXPECT_EQ(SettingsOf(job_.terminal), found_);
  EXPECT_EQ(Unread(job_.terminal), static_cast<int>(typed_ahead.size()));
  EXPECT_EQ(ReadReady(job_.terminal), typed_ahead) << "the keys typed ahead, unread";
}

// `bg`, then `fg`: resumed in the background, the program leaves the terminal alone and stops
// again as any background reader does, by SIGTTIN; brought to the foreground it edits and answers
// lines again.
TEST_F(JobControl, BgStopsAgainBySigttinAndFgResumes) {
  Start();
  Suspend();
  SignalJob(SIGCONT);
  EXPECT_TRUE(StoppedBy(NextChange(), SIGTTIN)) << "resumed in the background";
  ASSERT_FALSE(ended_);
  ExpectTerminalUntouched();
  GiveTerminal();
  SignalJob(SIGCONT);
  ASSERT_TRUE(WaitUntilBlockedReading(job_)) << "after fg";
  EXPECT_NE(SettingsOf(job_.terminal), found_) << "the editor has the terminal again";
  ReceiveReady(job_);
  ExpectAnswer("4", "4");
  Send(job_, "q\r");
  EXPECT_TRUE(ExitedWith(NextChange(), 0));
  EXPECT_EQ(SettingsOf(job_.terminal), found_);
}

// Started with the stop signals ignored, the program keeps them ignored once the editor runs, and
// Ctrl-Z does not stop it.
// The dispositions are read from /proc/PID/status, which only Linux gives.
class LinuxJobControl : public JobControl {};

TEST_F(LinuxJobControl, StopSignalsIgnoredAtStartStayIgnored) {
  Start({SIGTSTP, SIGTTIN, SIGTTOU});
  for (const int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    EXPECT_TRUE(Ignores(job_.pid, signal)) << SignalName(signal) << " ignored";
  }
  Send(job_, "\x1a");
  --job_.sent;  // the terminal takes Ctrl-Z itself
  ExpectAnswer("4", "4");
  Send(job_, "q\r");
  EXPECT_TRUE(ExitedWith(NextChange(), 0));
  EXPECT_EQ(SettingsOf(job_.terminal), found_);
}

}  // namespace
}  // namespace quavix::testing
