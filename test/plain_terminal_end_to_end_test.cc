// Plain reading at a person's terminal (TERM unset, empty or "dumb") and at a terminal found not
// to echo: the program reads key by key and edits as the terminal's own lines would, so that what
// the screen shows is what the kernel's line mode would show, lines of any length come whole, and
// the terminal stays in the program's one mode from the first line to the end.
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "program_session.h"
#include "terminal_screen.h"

namespace quavix::testing {
namespace {

using namespace std::chrono_literals;

// The answers of the program to `input` through a pipe, one a line.
std::vector<std::string> PipeAnswers(std::string_view input) {
  const Outcome outcome = RunProgram({}, input);
  EXPECT_EQ(outcome.exit_status, 0);
  std::vector<std::string> answers;
  std::string_view out = outcome.out;
  for (std::size_t end; (end = out.find('\n')) != std::string_view::npos;) {
    answers.emplace_back(out.substr(0, end));
    out.remove_prefix(end + 1);
  }
  return answers;
}

// The screen that each line typed and its answer below it make, as TerminalScreen::Text gives it.
std::string ScreenOf(const std::vector<std::string>& lines) {
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  const std::vector<std::string> answers = PipeAnswers(input);
  EXPECT_EQ(answers.size(), lines.size());
  std::string screen;
  for (std::size_t i = 0; i < lines.size() && i < answers.size(); ++i) {
    screen += lines[i] + "\n" + answers[i] + "\n";
  }
  return screen;
}

bool CanRun() { return !UnderRunner() && WaitsSeen(); }
constexpr const char* kCannotRun =
    "the program must run on a POSIX pseudo-terminal, and /proc must show its calls";

struct Typing {
  std::string name;
  std::string keys;                // typed, in one write
  std::vector<std::string> lines;  // the lines as the terminal's own line mode would give them
};

void PrintTo(const Typing& typing, std::ostream* os) { *os << typing.name; }

class PlainEditing : public ::testing::TestWithParam<Typing> {};

// The keys of the terminal's own lines edit the line and the screen alike, and each line end (CR,
// LF or CR LF) ends one line: the screen shows each line as edited with its answer below, as the
// kernel's line mode with ECHOE and ECHOCTL would show it, and nothing else.
TEST_P(PlainEditing, ShowsEachLineAsEditedWithItsAnswer) {
  if (!CanRun()) GTEST_SKIP() << kCannotRun;
  const Typing& typing = GetParam();
  const std::string expected = ScreenOf(typing.lines);
  for (const char* term : {"dumb", ""}) {
    SCOPED_TRACE(std::string("TERM=") + term);
    Session session = StartInTerminalWith({}, InteractiveSettings(), term);
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
    TerminalScreen screen(24, 80);
    screen.Feed(ReceiveReady(session));
    Send(session, typing.keys);
    ASSERT_TRUE(WaitUntilBlockedReading(session));
    // Every answer due is written before the program reads again.
    screen.Feed(ReceiveReady(session));
    EXPECT_EQ(screen.Text(), expected);
    EXPECT_EQ(screen.Bells(), 0);
    EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, SettingsAsSet(InteractiveSettings())));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Terminal, PlainEditing,
    ::testing::Values(Typing{"BackspaceErases", "4x\x7f\r", {"4"}},
                      Typing{"BackspaceErasesAUtf8CharacterWhole", "+8\xc3\xa9\x7f.\r", {"+8."}},
                      Typing{"BackspaceErasesAControlKeyAndItsCaret", "4\x01\x7f\r", {"4"}},
                      Typing{"BackspaceErasesATab", "4\t\x7f.\r", {"4."}},
                      Typing{"CtrlUErasesTheLine",
                             "+8.\x15"
                             "4\r",
                             {"4"}},
                      Typing{"CtrlWErasesAWord",
                             "4 +16\x17"
                             "8\r",
                             {"4 +8"}},
                      Typing{"CrLfEndsOneLine", "4\r\n+8\r\n*2\r\n", {"4", "+8", "*2"}},
                      Typing{"CrAndLfEachEndALine", "4\r+8\n\r*2\r", {"4", "+8", "", "*2"}},
                      Typing{"CtrlDInsideALineDoesNothing", "+8\x04.\r", {"+8."}}),
    [](const auto& param_info) { return param_info.param.name; });

// The terminal is in the program's one mode from the first line to the end, also between lines
// while a paste is answered: its settings are read all the while on a thread of the test's own.
// The paste of CR LF lines is answered line by line, each line once on the screen.
TEST(Terminal, PlainReadingHoldsItsModeBetweenLines) {
  if (!CanRun()) GTEST_SKIP() << kCannotRun;
  const std::string found = SettingsAsSet(FoundSettings());
  Session session = StartInTerminalWith({}, FoundSettings(), "dumb");
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  const std::string held = SettingsOf(session.terminal);
  ASSERT_NE(held, found) << "the program reads key by key";
  std::vector<std::string> lines;
  std::string paste;
  for (int i = 0; i < 300; ++i) {
    lines.push_back(i % 3 == 0 ? "4" : i % 3 == 1 ? "+8." : "*2");
    paste += lines.back() + "\r\n";
  }
  const std::string expected = ScreenOf(lines);

  std::atomic<bool> done{false};
  std::vector<std::string> others;  // settings seen other than the held ones, at most a few
  std::size_t looks = 0;
  std::thread watcher([&] {
    while (!done) {
      const std::string settings = SettingsOf(session.terminal);
      ++looks;
      if (settings != held && others.size() < 3) others.push_back(settings);
    }
  });
  std::thread typist([&] {
    // A few lines a write, as a terminal passes a paste on in pieces.
    for (std::size_t at = 0; at < paste.size(); at += 40) {
      Send(session, std::string_view(paste).substr(at, 40));
      std::this_thread::sleep_for(100us);  // the pace, no more
    }
  });
  TerminalScreen screen(1000, 80);
  std::string shown;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  const std::size_t size = [&] {
    std::size_t bytes = 0;
    for (const char ch : expected) bytes += ch == '\n' ? 2 : 1;
    return bytes;
  }();
  while (shown.size() < size && std::chrono::steady_clock::now() < deadline) {
    pollfd output{session.from_program, POLLIN, 0};
    if (poll(&output, 1, 10) > 0) shown += ReceiveReady(session);
  }
  typist.join();
  done = true;
  watcher.join();
  screen.Feed(shown);
  EXPECT_EQ(screen.Text(), expected);
  EXPECT_GT(looks, 0U);
  EXPECT_EQ(others, std::vector<std::string>()) << "held: " << held << "; found: " << found;
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

// A line far longer than the kernel's lines hold (4095 bytes) and than the program holds for
// editing comes whole, at a terminal found not to echo (which a program drives: it stays without
// echo) and at a person's terminal with echo: the answer is that of the whole line through a pipe.
TEST(Terminal, PlainReadingTakesA100000ByteLineWhole) {
  if (!CanRun()) GTEST_SKIP() << kCannotRun;
  const std::string line = "4" + std::string(99'995, ' ') + "+8.";
  ASSERT_EQ(line.size() + 1, 100'000U);
  const std::vector<std::string> answers = PipeAnswers(line + "\n+4\n");
  ASSERT_EQ(answers.size(), 2U);
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "with echo, TERM=dumb" : "without echo, TERM=xterm");
    termios settings = InteractiveSettings();
    if (!echo) settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    Session session = StartInTerminalWith({}, settings, echo ? "dumb" : "xterm");
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
    const std::string expected = (echo ? line + "\r\n" : "") + answers[0] + "\r\n" +
                                 (echo ? "+4\r\n" : "") + answers[1] + "\r\n";
    std::string shown;
    {
      // The echo comes back while the line goes in: the test reads it meanwhile.
      std::thread typist([&] { Send(session, line + "\r+4\r"); });
      shown = Receive(session, expected.size());
      typist.join();
    }
    EXPECT_EQ(shown.size(), expected.size());
    EXPECT_TRUE(shown == expected)
        << "the answers: "
        << ::testing::PrintToString(shown.substr(shown.size() < 64 ? 0 : shown.size() - 64));
    ASSERT_TRUE(WaitUntilBlockedReading(session));
    EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, SettingsAsSet(settings)));
  }
}

}  // namespace
}  // namespace quavix::testing
