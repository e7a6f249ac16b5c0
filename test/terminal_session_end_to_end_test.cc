// A whole session at an interactive terminal: pastes of any size answered line by line as from a
// pipe, the terminal held in one mode from the first line to the end, and the terminals that the
// program must leave as they are. The program runs on a pseudo-terminal, as under a shell.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

using namespace std::chrono_literals;

bool EditsLines() { return QUAVIX_LINE_EDITING_BUILT && !UnderRunner(); }
constexpr const char* kNoEditing = "the program under test edits no lines on a POSIX terminal";

// The lines of `text` that ends each with a line feed.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The answers of the program to `input` through a pipe, one a line.
std::vector<std::string> PipeAnswers(std::string_view input) {
  const Outcome outcome = RunProgram({}, input);
  EXPECT_EQ(outcome.exit_status, 0);
  return SplitLines(outcome.out);
}

// Reads what the program writes until `count` bytes have come, the program has ended, or `timeout`
// has passed.
std::string ReceiveWhileRunning(const Session& session, std::size_t count,
                                std::chrono::milliseconds timeout) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (received.size() < count && !WaitUntilEnded(session.pid, 0ms) &&
         std::chrono::steady_clock::now() < deadline) {
    pollfd output{session.from_program, POLLIN, 0};
    if (poll(&output, 1, 1) > 0) received += ReceiveReady(session);
  }
  return received;
}

// Reads what the program writes until it has ended, or until `timeout` passes.
std::string ReceiveToTheEnd(const Session& session, std::chrono::milliseconds timeout) {
  std::string received = ReceiveWhileRunning(session, std::string::npos, timeout);
  return received + ReceiveReady(session);
}

// The commands of a paste, in turn: a total that changes, an empty line, which sets it to 0, and
// a line that is rejected, so that a line lost, split or joined changes the answers.
const std::vector<std::string> kCommands = {"+i1", "4", "", "+8.", "*2", "/3", "x", "-4", "+1.."};

enum class LineEnd { kLf, kCr, kCrLf };
enum class Pace { kOneWrite, kSmallWrites, kByteByByte };

struct Paste {
  std::string name;
  std::size_t lines;
  LineEnd end;
  Pace pace;
};

void PrintTo(const Paste& paste, std::ostream* os) { *os << paste.name; }

std::string_view EndBytes(LineEnd end) {
  return end == LineEnd::kLf ? "\n" : end == LineEnd::kCr ? "\r" : "\r\n";
}

// The lines of a paste, without their ends.
std::vector<std::string> PastedLines(std::size_t count) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(kCommands[i % kCommands.size()]);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, std::string_view end) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(end);
  return text;
}

// Writes `bytes` to the program's terminal at `pace` on a thread of its own, so that the test
// reads the screen meanwhile: the terminal holds only so much that neither side has read.
class Typist {
 public:
  Typist(Session& session, std::string bytes, Pace pace)
      : session_(session),
        thread_([this, bytes = std::move(bytes), pace] { Write(bytes, pace); }) {}
  ~Typist() { thread_.join(); }

 private:
  void Write(std::string_view bytes, Pace pace) {
    // Small writes: ten lines of the paste or so at a time, 0.2 ms apart, as a terminal passes a
    // paste on in pieces.
    const std::size_t piece = pace == Pace::kOneWrite      ? bytes.size()
                              : pace == Pace::kSmallWrites ? 48
                                                           : 1;
    while (!bytes.empty()) {
      const std::size_t n = std::min(piece, bytes.size());
      Send(session_, bytes.substr(0, n));
      bytes.remove_prefix(n);
      if (pace == Pace::kSmallWrites) std::this_thread::sleep_for(200us);  // the pace, no more
    }
  }

  Session& session_;
  std::thread thread_;
};

// Whether the screen's rows read `expected`; where they do not, the first row that differs.
::testing::AssertionResult SameScreen(std::string_view shown, std::string_view expected) {
  std::size_t at = 0;
  while (at < shown.size() && at < expected.size() && shown[at] == expected[at]) ++at;
  if (at == shown.size() && at == expected.size()) return ::testing::AssertionSuccess();
  const std::size_t row = expected.rfind('\n', at == 0 ? 0 : at - 1) + 1;
  const std::size_t shown_row = shown.rfind('\n', at == 0 ? 0 : at - 1) + 1;
  const auto RowAt = [](std::string_view text, std::size_t start) {
    return ::testing::PrintToString(
        std::string(text.substr(start, text.find('\n', start) - start)));
  };
  return ::testing::AssertionFailure()
         << "from byte " << at << " the screen shows " << RowAt(shown, shown_row)
         << " where it should show " << RowAt(expected, row);
}

class Pastes : public ::testing::TestWithParam<Paste> {};

// A paste is answered line by line as the same lines are through a pipe, each answer on the row
// below its line: the screen shows each line and the line's answer, in order, and nothing else (an
// echo of the terminal itself would show). Ctrl-D straight after it ends the input.
TEST_P(Pastes, AreAnsweredLineByLineAsFromAPipe) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const Paste& paste = GetParam();
  const std::vector<std::string> lines = PastedLines(paste.lines);
  // A pipe ends a line at a line feed alone, where a terminal's Enter sends CR: the lines that CR
  // ends go through the pipe with line feeds.
  const std::string_view end = EndBytes(paste.end);
  const std::vector<std::string> answers =
      PipeAnswers(Joined(lines, paste.end == LineEnd::kCr ? "\n" : end));
  ASSERT_EQ(answers.size(), lines.size());
  std::string screen;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    screen.append(lines[i]).append("\n").append(answers[i]).append("\n");
  }

  const std::string found = SettingsAsSet(FoundSettings());
  Session session = StartInTerminalWith({}, FoundSettings(), "xterm");
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  {
    Typist typist(session, Joined(lines, end) + "\x04", paste.pace);
    ReceiveToTheEnd(session, kPatience * 6);
  }
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session, ending));
  EXPECT_EQ(ending.exit_status, 0) << "signal " << ending.signal;
  EXPECT_TRUE(SameScreen(ScreenNow(session).TextWithScrolledRows(), screen));
  EXPECT_EQ(SettingsOf(session.terminal), found);
  EndInputAndWait(session);
}

std::vector<Paste> PasteTable() {
  std::vector<Paste> table;
  const std::pair<LineEnd, const char*> ends[] = {
      {LineEnd::kLf, "Lf"}, {LineEnd::kCr, "Cr"}, {LineEnd::kCrLf, "CrLf"}};
  const std::pair<Pace, const char*> paces[] = {{Pace::kOneWrite, "InOneWrite"},
                                                {Pace::kSmallWrites, "InSmallWrites"},
                                                {Pace::kByteByByte, "ByteByByte"}};
  for (const std::size_t lines : {std::size_t{10}, std::size_t{1000}, std::size_t{20000}}) {
    for (const auto& [end, end_name] : ends) {
      for (const auto& [pace, pace_name] : paces) {
        table.push_back({std::to_string(lines) + "Lines" + end_name + pace_name, lines, end, pace});
      }
    }
  }
  return table;
}

INSTANTIATE_TEST_SUITE_P(Terminal, Pastes, ::testing::ValuesIn(PasteTable()),
                         [](const auto& param_info) { return param_info.param.name; });

// The terminal is in the editor's mode from the first line to the end, also between lines while a
// paste goes on, and as found once the program has ended. Its settings are read all the while on a
// thread of the test's own. Where Ctrl-Z came first, the program gave the terminal back and took
// it again (the system does not stop a process that no shell could resume, as here): the same one
// mode from then on.
class HeldMode : public ::testing::TestWithParam<bool> {};

TEST_P(HeldMode, IsTheEditorsUntilTheEnd) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const bool after_ctrl_z = GetParam();
  const std::vector<std::string> lines = PastedLines(1000);
  // The paste comes after a line 4.
  std::vector<std::string> answers = PipeAnswers("4\n" + Joined(lines, "\n"));
  ASSERT_EQ(answers.size(), lines.size() + 1);
  std::string screen = "4\n" + answers[0] + "\n";
  answers.erase(answers.begin());
  for (std::size_t i = 0; i < lines.size(); ++i) screen += lines[i] + "\n" + answers[i] + "\n";

  const std::string found = SettingsAsSet(FoundSettings());
  Session session = StartInTerminalWith({}, FoundSettings(), "xterm");
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  ReceiveReady(session);
  const std::string editing = SettingsOf(session.terminal);
  ASSERT_NE(editing, found) << "the editor has the terminal in its own mode";
  Send(session, "4");
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  ReceiveReady(session);
  if (after_ctrl_z) {
    // Whatever the screen shows of the line meanwhile, the editor shows it again.
    session.screen->Feed("\r\x1b[K");
    Send(session, "\x1a");
    --session.sent;  // the terminal takes Ctrl-Z itself; the program never reads it
    EXPECT_TRUE(WaitUntilScreenShows(session, "4\n")) << "the line is not drawn again";
    ASSERT_TRUE(WaitUntilBlockedReading(session));
  }
  Send(session, "\r");
  ASSERT_TRUE(AnswerShown(session, "4"));

  std::atomic<bool> pasted{false};
  std::size_t looks = 0;
  std::vector<std::string> others;  // settings seen other than the editor's, at most a few
  std::thread watcher([&] {
    while (!pasted) {
      const std::string settings = SettingsOf(session.terminal);
      ++looks;
      if (settings != editing && others.size() < 3) others.push_back(settings);
    }
  });
  {
    Typist typist(session, Joined(lines, "\r\n"), Pace::kSmallWrites);
    EXPECT_TRUE(WaitUntilScreenShows(
        session,
        [&](const TerminalScreen& shown) { return shown.TextWithScrolledRows() == screen; },
        kPatience * 2))
        << "the paste was not answered";
  }
  pasted = true;
  watcher.join();
  EXPECT_GT(looks, 0U);
  EXPECT_EQ(others, std::vector<std::string>())
      << "the editor's mode: " << editing << "; found: " << found;
  EXPECT_EQ(SettingsOf(session.terminal), editing);
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

INSTANTIATE_TEST_SUITE_P(Terminal, HeldMode, ::testing::Bool(), [](const auto& param_info) {
  return param_info.param ? "AfterCtrlZ" : "FromTheStart";
});

// A terminal set not to echo, with a terminal type the editor knows, belongs to a program that
// drives quavix: no editor starts, the terminal is kept from echoing, and the lines are answered
// as from a pipe, with nothing of an editor's on the screen.
TEST(LineEditingStart, TerminalWithoutEchoIsKeptSo) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  termios settings = InteractiveSettings();
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  const std::string found = SettingsAsSet(settings);
  Session session = StartInTerminalWith({}, settings, "xterm");
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  const auto echoes = [&] {
    termios now{};
    return tcgetattr(session.terminal, &now) != 0 || (now.c_lflag & ECHO) != 0;
  };
  EXPECT_FALSE(echoes());
  const std::vector<std::string> answers = PipeAnswers("4\n+8.\n");
  ASSERT_EQ(answers.size(), 2U);
  Send(session, "4\r+8.\r");
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  EXPECT_EQ(ScreenNow(session).Text(), answers[0] + "\n" + answers[1] + "\n")
      << DescribeScreen(ScreenNow(session));
  EXPECT_FALSE(echoes());
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

// libedit's own file of settings, ~/.editrc or the one that EDITRC names, could bind any key to
// anything; quavix never reads it, and every key does what the manual says.
TEST(LinuxLineEditingStart, EditrcIsNeverRead) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const std::filesystem::path home =
      std::filesystem::path(::testing::TempDir()) / ("quavix-home-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  // Each file makes 4 type x and Ctrl-A end the input.
  const std::string bindings = "bind -s 4 x\nbind ^A ed-end-of-file\n";
  const std::filesystem::path editrc = home / ".editrc", named = home / "named-editrc";
  std::ofstream(editrc) << bindings;
  std::ofstream(named) << bindings;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const std::filesystem::path& file : {editrc, named}) {
    ASSERT_GE(inotify_add_watch(watch, file.c_str(), IN_OPEN | IN_ACCESS), 0);
  }
  const std::vector<std::string> answers = PipeAnswers("4+8\n");
  ASSERT_EQ(answers.size(), 1U);
  const std::string& answer = answers[0];
  TerminalLaunch launch;
  launch.environment = {{"HOME", home.string()}};
  for (const bool named_too : {false, true}) {
    SCOPED_TRACE(named_too ? "EDITRC set" : "HOME alone");
    if (named_too) launch.environment.emplace_back("EDITRC", named.string());
    Session session = StartInTerminalWith({}, InteractiveSettings(), "xterm", launch);
    ASSERT_TRUE(WaitUntilBlockedReading(session));
    ReceiveReady(session);
    // Ctrl-A goes to the start of the line, where 4 goes in: the line reads 4+8.
    Send(session,
         "+8\x01"
         "4");
    ASSERT_TRUE(WaitUntilBlockedReading(session));
    Send(session, "\r");
    EXPECT_TRUE(AnswerShown(session, answer));
    Send(session, "\x04");
    EXPECT_EQ(EndInputAndWait(session), 0);
  }
  char events[4096];
  EXPECT_EQ(read(watch, events, sizeof events), -1) << "a file of settings was opened";
  close(watch);
  std::filesystem::remove_all(home);
}

// Where the terminal is read plainly (TERM=dumb), a line longer than the kernel's lines hold
// (4095 bytes) comes whole, as through a pipe: the program takes each key at once and echoes it,
// and Ctrl-D at the start of a line still ends the input; elsewhere in a line it does nothing. The
// terminal is given back as found at the end.
TEST(Terminal, PlainReadingTakesLinesOfAnyLengthAsFromAPipe) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const std::string long_line = std::string(5000, ' ') + "4";
  const std::vector<std::string> lines = {long_line, "+8.", "+4"};
  const std::vector<std::string> answers = PipeAnswers(Joined(lines, "\n"));
  ASSERT_EQ(answers.size(), lines.size());
  const termios found_settings = FoundSettings();
  const std::string found = SettingsAsSet(found_settings);
  Session session = StartInTerminalWith({}, found_settings, "dumb");
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  EXPECT_EQ(SettingsOf(session.terminal), SettingsAsSet(PlainReadingSettings(found_settings)));
  const std::vector<std::string> typed = {long_line, "+8\x04.", "+4"};
  // The long line's last row: its last 5001 % 80 characters.
  const std::vector<std::string> last_rows = {std::string(5000 % 80, ' ') + "4", "+8.", "+4"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    SendReceiving(session, typed[i] + "\r");
    EXPECT_TRUE(AnswerShown(session, answers[i]));
    const TerminalScreen& screen = ScreenNow(session);
    EXPECT_EQ(screen.Row(screen.CursorRow() - 2), last_rows[i]);
  }
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

struct PlainWayOut {
  std::string name;
  std::string keys;  // typed after a line answered; then `signal` is sent, if any
  int signal;
  int ended_by;  // the signal it must end by (0: it exits with status 0)
};

void PrintTo(const PlainWayOut& way, std::ostream* os) { *os << way.name; }

class PlainWaysOut : public ::testing::TestWithParam<PlainWayOut> {};

// Every way out of plain reading at a terminal gives the terminal back as found.
TEST_P(PlainWaysOut, LeaveTheTerminalAsFound) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const PlainWayOut& way = GetParam();
  const std::string found = SettingsAsSet(FoundSettings());
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  const rlimit no_core{0, core.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  Session session = StartInTerminalWith({}, FoundSettings(), "dumb");
  setrlimit(RLIMIT_CORE, &core);
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  Send(session, "4\r");
  EXPECT_TRUE(AnswerShown(session, "4"));
  ASSERT_NE(SettingsOf(session.terminal), found) << "the terminal passes on each key at once";
  Send(session, way.keys);
  if (way.signal != 0) kill(session.pid, way.signal);
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session, ending));
  EXPECT_EQ(SettingsOf(session.terminal), found);
  if (way.ended_by == 0) {
    EXPECT_EQ(ending.exit_status, 0) << "signal " << ending.signal;
  } else {
    EXPECT_EQ(ending.signal, way.ended_by) << "exit status " << ending.exit_status;
  }
  EndInputAndWait(session);
}

INSTANTIATE_TEST_SUITE_P(Terminal, PlainWaysOut,
                         ::testing::Values(PlainWayOut{"QuitWord", "q\r", 0, 0},
                                           PlainWayOut{"CtrlD", "\x04", 0, 0},
                                           PlainWayOut{"CtrlC", "\x03", 0, SIGINT},
                                           PlainWayOut{"Sigterm", "", SIGTERM, SIGTERM},
                                           PlainWayOut{"Sighup", "", SIGHUP, SIGHUP},
                                           PlainWayOut{"CtrlBackslash", "\x1c", 0, SIGQUIT},
                                           PlainWayOut{"Sigsegv", "", SIGSEGV, SIGSEGV},
                                           PlainWayOut{"Sigusr1", "", SIGUSR1, SIGUSR1}),
                         [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quavix::testing
