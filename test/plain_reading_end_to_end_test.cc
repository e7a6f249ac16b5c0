// Plain reading at a terminal: at a person's terminal whose type tells nothing (TERM unset, empty
// or dumb) the program echoes each key itself and edits as the terminal's own line mode does, and
// at a terminal set not to echo it echoes nothing; in both, a line of any length comes whole. The
// screen is read as a terminal emulator shows it.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>

#include <string>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

// The terminal types that are read plainly; "unset" leaves TERM out.
const std::vector<std::string> kPlainTerms = {"dumb", "unset", "empty"};

Session StartPlain(const std::string& term, const termios& settings) {
  TerminalLaunch launch;
  if (term == "empty") launch.environment = {{"TERM", ""}};
  return StartInTerminalWith({}, settings, term == "unset" || term == "empty" ? "" : term, launch);
}

// The answers of the program to `input` through a pipe, one a line.
std::vector<std::string> PipeAnswers(std::string_view input) {
  std::vector<std::string> answers;
  const Outcome outcome = RunProgram({}, input);
  std::string_view out = outcome.out;
  for (std::size_t end; (end = out.find('\n')) != std::string_view::npos;) {
    answers.emplace_back(out.substr(0, end));
    out.remove_prefix(end + 1);
  }
  return answers;
}

::testing::AssertionResult CursorAt(const TerminalScreen& screen, int row, int column) {
  if (screen.CursorRow() == row && screen.CursorColumn() == column) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the cursor should be at row " << row << ", column "
                                       << column << "; " << DescribeScreen(screen);
}

struct Erase {
  std::string name;
  std::string keys;  // typed; Enter follows
  std::string line;  // what the line reads then
  std::string row;   // what the screen shows of it
  int column;        // where the cursor is
};

struct PlainErase {
  Erase erase;
  std::string term;
};

void PrintTo(const PlainErase& test, std::ostream* os) {
  *os << test.erase.name << " at TERM " << test.term;
}

class PlainReadingErase : public ::testing::TestWithParam<PlainErase> {};

// Backspace, Ctrl-U and Ctrl-W take off the screen what they take off the line; Ctrl-D inside a
// line does nothing; a control key shows as ^X.
TEST_P(PlainReadingErase, ErasesOnTheScreenAndInTheLine) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const Erase& erase = GetParam().erase;
  const std::vector<std::string> answers = PipeAnswers(erase.line + "\n");
  ASSERT_EQ(answers.size(), 1U);
  const std::string found = SettingsAsSet(FoundSettings());
  Session session = StartPlain(GetParam().term, FoundSettings());
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  Send(session, erase.keys);
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the keys were not taken";
  const TerminalScreen& screen = ScreenNow(session);
  EXPECT_EQ(screen.Text(), erase.row.empty() ? "" : erase.row + "\n") << DescribeScreen(screen);
  EXPECT_TRUE(CursorAt(screen, 0, erase.column));
  Send(session, "\r");
  EXPECT_TRUE(WaitUntilScreenShows(session, erase.row + "\n" + answers[0] + "\n"));
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  EXPECT_EQ(ScreenNow(session).Text(), erase.row + "\n" + answers[0] + "\n");
  EXPECT_TRUE(CursorAt(ScreenNow(session), 2, 0));
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

std::vector<PlainErase> PlainErases() {
  const std::vector<Erase> erases = {
      {"Backspace", "4x\x7f", "4", "4", 1},
      {"BackspaceOfTwoBytes", "+8\xc3\xa9\x7f", "+8", "+8", 2},
      {"BackspaceOfAWideCharacter", "4\xe5\xad\x97\x7f", "4", "4", 1},
      {"BackspaceOfAControlKey", "4\x01\x7f", "4", "4", 1},
      {"BackspaceOfEverything", "ab\x7f\x7f\x7f", "", "", 0},
      {"CtrlU",
       "xyz\x15"
       "4",
       "4", "4", 1},
      {"CtrlW", "4 xy\x17", "4 ", "4", 2},
      {"CtrlWOfTheWordAndItsBlanks", "4 xy  \x17", "4 ", "4", 2},
      {"CtrlDInsideTheLine", "+8\x04.", "+8.", "+8.", 3},
      {"ControlKeyShowsAsCaret", "4\x01", "4\x01", "4^A", 3},
  };
  std::vector<PlainErase> tests;
  for (const std::string& term : kPlainTerms) {
    for (const Erase& erase : erases) tests.push_back({erase, term});
  }
  return tests;
}

INSTANTIATE_TEST_SUITE_P(Terminal, PlainReadingErase, ::testing::ValuesIn(PlainErases()),
                         [](const auto& param_info) {
                           return param_info.param.erase.name + "At" + param_info.param.term;
                         });

class PlainReading : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  }
};

// A paste with CR LF line ends gets one answer a line, as do a lone CR and a lone LF; the LF of a
// CR LF that comes in the next read is dropped too.
TEST_P(PlainReading, CrLfEndsOneLine) {
  const std::vector<std::string> answers = PipeAnswers("4\n+8\n*2\n/3\n-8\n");
  ASSERT_EQ(answers.size(), 5U);
  const std::string found = SettingsAsSet(FoundSettings());
  Session session = StartPlain(GetParam(), FoundSettings());
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  Send(session, "4\r\n+8\r\n*2\r/3\n-8\r");
  const std::string rows = "4\n" + answers[0] + "\n+8\n" + answers[1] + "\n*2\n" + answers[2] +
                           "\n/3\n" + answers[3] + "\n-8\n" + answers[4] + "\n";
  EXPECT_TRUE(WaitUntilScreenShows(session, rows));
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  Send(session, "\n+4\r\n");
  const std::vector<std::string> more = PipeAnswers("4\n+8\n*2\n/3\n-8\n+4\n");
  ASSERT_EQ(more.size(), 6U);
  EXPECT_TRUE(WaitUntilScreenShows(session, rows + "+4\n" + more[5] + "\n"));
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  EXPECT_EQ(ScreenNow(session).Text(), rows + "+4\n" + more[5] + "\n");
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

// A line of 100 000 bytes, far longer than the kernel's lines hold (4095 bytes), is answered whole:
// its end, which a cut would lose, is the command.
const std::string kLongLine = std::string(99998, ' ') + "+8";

TEST_P(PlainReading, LongLineIsAnsweredWhole) {
  const std::vector<std::string> answers = PipeAnswers(kLongLine + "\n");
  ASSERT_EQ(answers, std::vector<std::string>{"8"});
  const std::string found = SettingsAsSet(FoundSettings());
  Session session = StartPlain(GetParam(), FoundSettings());
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  SendReceiving(session, kLongLine + "\r");
  // The line's last row holds its last 99998 % 80 blanks and the command.
  EXPECT_TRUE(WaitUntilScreenShows(session, std::string(99998 % 80, ' ') + "+8\n8\n"));
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

INSTANTIATE_TEST_SUITE_P(Terminal, PlainReading, ::testing::ValuesIn(kPlainTerms),
                         [](const auto& param_info) { return param_info.param; });

class PlainReadingWithoutEcho : public PlainReading {};

// At a terminal set not to echo, whatever its type, nothing is echoed, and a line of 100 000 bytes
// is answered whole.
TEST_P(PlainReadingWithoutEcho, LongLineIsAnsweredWhole) {
  termios settings = FoundSettings();
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  const std::string found = SettingsAsSet(settings);
  Session session = StartPlain(GetParam(), settings);
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  SendReceiving(session, kLongLine + "\r");
  EXPECT_TRUE(WaitUntilScreenShows(session, "8\n"));
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  EXPECT_EQ(ScreenNow(session).Text(), "8\n");
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

INSTANTIATE_TEST_SUITE_P(Terminal, PlainReadingWithoutEcho,
                         ::testing::Values("dumb", "xterm-256color"), [](const auto& param_info) {
                           return param_info.param == "dumb" ? std::string("dumb") : "xterm";
                         });

}  // namespace
}  // namespace quavix::testing
