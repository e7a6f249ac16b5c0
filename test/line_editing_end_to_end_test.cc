// Line editing and history at an interactive terminal, and the terminal given back as it was found
// on every way out. The program runs on a pseudo-terminal with echo and lines, as under a shell.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "proc_view.h"
#include "program_session.h"

namespace quavix::testing {
namespace {

using namespace std::chrono_literals;

// Whether the program under test was built with line editing; the Windows program never edits
// lines on a POSIX terminal.
bool EditsLines() { return QUAVIX_LINE_EDITING_BUILT && !UnderRunner(); }
constexpr const char* kNoEditing = "the program under test edits no lines on a POSIX terminal";

// Keys as a terminal sends them.
constexpr std::string_view kEnter = "\r";
constexpr std::string_view kLeft = "\x1b[D", kRight = "\x1b[C", kUp = "\x1b[A", kDown = "\x1b[B";
constexpr std::string_view kHome = "\x1b[H", kEnd = "\x1b[F", kDelete = "\x1b[3~";
constexpr std::string_view kBackspace = "\x7f";

std::string Keys(std::initializer_list<std::string_view> keys) {
  std::string bytes;
  for (const std::string_view key : keys) bytes += key;
  return bytes;
}

const termios kFoundSettings = FoundSettings();

class LineEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EditsLines()) GTEST_SKIP() << kNoEditing;
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
    session_ = StartInTerminalWith({}, InteractiveSettings(), "xterm");
    ASSERT_TRUE(WaitUntilBlockedReading(session_)) << "the program did not start";
    ReceiveReady(session_);
  }
  void TearDown() override {
    if (session_.pid > 0) {
      kill(session_.pid, SIGKILL);
      EndInputAndWait(session_);
    }
  }

  // The program answers the line edited by `keys` with `answer`, on the row below it.
  void ExpectAnswer(std::string_view keys, std::string_view answer) {
    Send(session_, keys);
    ASSERT_TRUE(WaitUntilBlockedReading(session_)) << "keys not taken";
    const std::string line = ScreenNow(session_).Row(ScreenNow(session_).CursorRow());
    Send(session_, kEnter);
    EXPECT_TRUE(AnswerShown(session_, answer)) << ::testing::PrintToString(keys);
    const TerminalScreen& screen = ScreenNow(session_);
    if (screen.CursorRow() >= 2) {
      EXPECT_EQ(screen.Row(screen.CursorRow() - 2), line) << "the line as it was";
    }
  }

  // As ExpectAnswer, where the editor may draw the line again after the Enter (as when it ends a
  // search).
  void ExpectAnswerAfterRedraw(std::string_view keys, std::string_view answer) {
    Send(session_, keys);
    ASSERT_TRUE(WaitUntilBlockedReading(session_)) << "keys not taken";
    Send(session_, kEnter);
    EXPECT_TRUE(AnswerShown(session_, answer)) << ::testing::PrintToString(keys);
  }

  Session session_;
};

struct Edit {
  std::string name;
  std::string keys;  // Enter follows
  std::string answer;
};

void PrintTo(const Edit& edit, std::ostream* os) { *os << edit.name; }

class Edits : public LineEditing, public ::testing::WithParamInterface<Edit> {};

TEST_P(Edits, AnswerTheEditedLine) { ExpectAnswer(GetParam().keys, GetParam().answer); }

INSTANTIATE_TEST_SUITE_P(
    Keys, Edits,
    ::testing::Values(
        Edit{"LeftInsertsBefore", Keys({"6", kLeft, "1"}), "16"},
        Edit{"RightMovesBack", Keys({"4", kLeft, kRight, "."}), "4 + 8"},
        Edit{"CtrlAGoesToTheStart", Keys({"8.", "\x01", "+"}), "8 + 16"},
        Edit{"CtrlEGoesToTheEnd", Keys({"8", "\x01", "+", "\x05", "."}), "8 + 16"},
        Edit{"HomeDeleteEnd", Keys({"x4", kHome, kDelete, kEnd, "."}), "4 + 8"},
        Edit{"BackspaceDeletesBefore", Keys({"44", kBackspace}), "4"},
        Edit{"CtrlHDeletesBefore", Keys({"4x", "\x08"}), "4"},
        Edit{"CtrlKKillsToTheEnd", Keys({"4..", kLeft, kLeft, "\x0b"}), "4"},
        Edit{"CtrlUKillsToTheStart", Keys({"abc", "\x15", "2"}), "2"},
        Edit{"CtrlWDeletesAWord", Keys({"+4 x", "\x17"}), "4"},
        Edit{"CtrlDInsideALineDeletes", Keys({"+8 .", "\x01", "\x04"}), "8 + 16"},
        Edit{"CtrlDAtTheEndDoesNothing", Keys({"4", "\x04"}), "4"},
        Edit{"TabIsABlank", Keys({"4\t."}), "4 + 8"},
        // A character of two bytes goes with one Backspace; a byte left over would be an error.
        Edit{"Utf8CharacterDeletesAsOne", Keys({"\xc3\xa9", kBackspace, "4"}), "4"},
        Edit{"BytesGoThroughAsTyped", Keys({"4\xc3\xa9"}), "Syntax Error !"},
        Edit{"BrokenUtf8GoesThrough", Keys({"\xc3", kBackspace, "\xff", kBackspace, "8"}), "8"},
        // Ctrl-Space sends a NUL byte, a character like any other, as it is from a pipe.
        Edit{"CtrlSpaceIsACharacter", Keys({"4", std::string_view("\0", 1)}), "Syntax Error !"},
        // A key that edits nothing (Insert, Page Up, a function key, Ctrl with an arrow) rings the
        // bell and leaves none of its code in the line.
        Edit{"InsertLeavesNothing", Keys({"4", "\x1b[2~", "."}), "4 + 8"},
        Edit{"PageUpLeavesNothing", Keys({"4", "\x1b[5~", "."}), "4 + 8"},
        Edit{"F5LeavesNothing", Keys({"4", "\x1b[15~", "."}), "4 + 8"},
        Edit{"F1LeavesNothing", Keys({"4", "\x1bOP", "."}), "4 + 8"},
        Edit{"F1OfTheLinuxConsoleLeavesNothing", Keys({"4", "\x1b[[A", "."}), "4 + 8"},
        Edit{"CtrlRightLeavesNothing", Keys({"4", "\x1b[1;5C", "."}), "4 + 8"},
        Edit{"ShiftTabLeavesNothing", Keys({"4", "\x1b[Z", "."}), "4 + 8"}),
    [](const auto& param_info) { return param_info.param.name; });

// A session of lines, each edited by its keys and ended by Enter, and the command each line must
// come to: the answers are those of the same commands through a pipe.
struct Recall {
  std::string name;
  std::vector<std::string> keys;      // of each line; Enter follows
  std::vector<std::string> commands;  // what each line must read
};

void PrintTo(const Recall& recall, std::ostream* os) { *os << recall.name; }

// The answers of the program to `commands`, one a line, through a pipe.
std::vector<std::string> PipeAnswers(const std::vector<std::string>& commands) {
  std::string input;
  for (const std::string& command : commands) input += command + "\n";
  const Outcome outcome = RunProgram({}, input);
  std::vector<std::string> answers;
  std::string_view rest = outcome.out;
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos;) {
    answers.emplace_back(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  return answers;
}

class Recalls : public LineEditing, public ::testing::WithParamInterface<Recall> {};

TEST_P(Recalls, AnswerWhatWasTyped) {
  const Recall& recall = GetParam();
  const std::vector<std::string> answers = PipeAnswers(recall.commands);
  ASSERT_EQ(answers.size(), recall.keys.size()) << "answers through a pipe";
  for (std::size_t i = 0; i < recall.keys.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    ExpectAnswerAfterRedraw(recall.keys[i], answers[i]);
  }
}

constexpr std::string_view kCtrlP = "\x10", kCtrlN = "\x0e", kCtrlR = "\x12", kCtrlG = "\x07";
constexpr std::string_view kCtrlV = "\x16", kEscape = "\x1b";
constexpr std::string_view kUpO = "\x1bOA", kDownO = "\x1bOB";

INSTANTIATE_TEST_SUITE_P(
    Keys, Recalls,
    ::testing::Values(
        Recall{"DownOnTheNewestLineKeepsIt", {"1", Keys({"+8", kDown})}, {"1", "+8"}},
        Recall{"CtrlNOnTheNewestLineKeepsIt", {"1", Keys({"+8", kCtrlN})}, {"1", "+8"}},
        Recall{"DownOfTheKeypadKeepsIt", {"1", Keys({"+8", kDownO})}, {"1", "+8"}},
        Recall{"UpThenDownGivesTheTypedLineBack",
               {"1", "2", Keys({"+4", kUp, kDown}), Keys({"*2", kDown})},
               {"1", "2", "+4", "*2"}},
        Recall{"UpUpDownDownGivesTheTypedLineBack",
               {"4", "+8", Keys({"*2", kUp, kUp, kDown, kDown})},
               {"4", "+8", "*2"}},
        Recall{"CtrlPCtrlNGivesTheTypedLineBack",
               {"4", Keys({"+8", kCtrlP, kCtrlN}), Keys({"/3", kUpO, kDownO})},
               {"4", "+8", "/3"}},
        Recall{"EmptyTypedLineComesBackEmpty", {"4", Keys({kUp, kDown, "+8"})}, {"4", "+8"}},
        Recall{"UpBeyondTheOldestKeepsIt", {"4", Keys({kUp, kUp, kUp})}, {"4", "4"}},
        Recall{"CtrlRFindsAnEarlierLine",
               {"4", "+8", "*2", Keys({kCtrlR, "+"})},
               {"4", "+8", "*2", "+8"}},
        Recall{"CtrlRCancelledKeepsTheTypedLine",
               {"1", Keys({"+4", kUp, kDown}), Keys({"*2", kCtrlR, "1", kCtrlG})},
               {"1", "+4", "*2"}},
        Recall{"CtrlRThenCtrlNKeepsTheFoundLine",
               {"4", "+8", Keys({"2", kCtrlR, "4", kCtrlN})},
               {"4", "+8", "4"}},
        // A cursor key ends the search as Ctrl-N does, and none of its bytes become text.
        Recall{"CtrlRThenDownKeepsTheFoundLine",
               {"4", "+8", Keys({"2", kCtrlR, "4", kDown})},
               {"4", "+8", "4"}},
        Recall{"CtrlRThenDownOfTheKeypadKeepsTheFoundLine",
               {"4", "+8", Keys({"2", kCtrlR, "4", kDownO})},
               {"4", "+8", "4"}},
        Recall{"CtrlRThenAltFKeepsTheFoundLine",
               {"4", "+8", Keys({"2", kCtrlR, "4", kEscape, "f"})},
               {"4", "+8", "4"}},
        Recall{"CtrlRThenUpShowsTheNewestLine",
               {"4", "+8", Keys({"2", kCtrlR, "4", kUp})},
               {"4", "+8", "+8"}},
        // Ctrl-V takes a cursor key's bytes as typed: the Esc, and the rest as text.
        Recall{"CtrlVThenUpInsertsItsBytes", {"8", Keys({"4", kCtrlV, kUp})}, {"8", "4\x1b[A"}},
        // The searches by the start of the line are not bound: Esc and the letter do nothing.
        Recall{"EscNDoesNothing", {"4", Keys({"+8", kEscape, "n"})}, {"4", "+8"}},
        Recall{"EscPDoesNothing", {"4", Keys({"+8", kEscape, "p"})}, {"4", "+8"}},
        // Characters U+0080 to U+00FF, which libedit takes for Meta keys, are typed as any other.
        Recall{"C1ControlIsACharacter", {Keys({"4", "\xc2\x85"})}, {"4\xc2\x85"}},
        Recall{"MetaBackspaceCodeIsACharacter", {Keys({"+8", "\xc2\x88"})}, {"+8\xc2\x88"}},
        Recall{"MetaCtrlLCodeIsACharacter", {Keys({"4", "\xc2\x8c"})}, {"4\xc2\x8c"}},
        Recall{"MetaCtrlUnderscoreCodeIsACharacter",
               {Keys({"\xc2\x9f", "4"})},
               {"\xc2\x9f"
                "4"}},
        Recall{"CtrlVInsertsTheNextKey",
               {Keys({"4", kCtrlV, "\x01"}), Keys({"8", kCtrlV, "."})},
               {"4\x01", "8."}}),
    [](const auto& param_info) { return param_info.param.name; });

// A terminal or a paste that ends lines with CR LF: each line is answered once, as through a pipe;
// and a lone Enter still ends its line at once.
TEST_F(LineEditing, CrLfEndsOneLine) {
  const std::vector<std::string> answers = PipeAnswers({"4", "+8", "*2"});
  ASSERT_EQ(answers.size(), 3U);
  Send(session_, "4\r\n+8\r\n");
  ASSERT_TRUE(WaitUntilBlockedReading(session_));
  EXPECT_EQ(ScreenNow(session_).Text(), "4\n" + answers[0] + "\n+8\n" + answers[1] + "\n")
      << DescribeScreen(ScreenNow(session_));
  ExpectAnswer("*2", answers[2]);
}

// No key starts another program or opens libedit's command prompt, from which vi's keys could be
// chosen and `v` would start an editor on the history.
TEST(LinuxLineEditingKeys, StartNoProgram) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  // An editor that leaves a mark: libedit would wait for it to end before it reads on.
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("quavix-editor-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path mark = folder / "started";
  const std::string editor = (folder / "editor").string();
  std::filesystem::remove(mark);
  std::ofstream(editor) << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
  std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
  TerminalLaunch launch;
  launch.environment = {{"EDITOR", editor}, {"VISUAL", editor}};
  Session session = StartInTerminalWith({}, InteractiveSettings(), "xterm", launch);
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  const std::vector<std::string> keys = {Keys({kEscape, "x", "bind -v"}),
                                         Keys({kEscape, "X", "bind -v"}), Keys({"4", kEscape, "v"}),
                                         Keys({"4", kEscape, "x", "!sh"}), "4"};
  for (const std::string& line : keys) {
    Send(session, line);
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << ::testing::PrintToString(line);
    EXPECT_EQ(ProcessesBelow(session.pid), std::vector<pid_t>()) << ::testing::PrintToString(line);
    Send(session, "\r");
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << ::testing::PrintToString(line);
    EXPECT_EQ(ProcessesBelow(session.pid), std::vector<pid_t>()) << ::testing::PrintToString(line);
  }
  // Still the emacs keys, not vi's: Ctrl-A goes to the start of the line, Ctrl-D deletes there.
  Send(session, Keys({"x8.", "\x01", "\x04"}));
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  Send(session, "\r");
  EXPECT_TRUE(AnswerShown(session, "8 + 16"));
  Send(session, "\x04");
  EXPECT_EQ(EndInputAndWait(session), 0);
  EXPECT_FALSE(std::filesystem::exists(mark)) << "an editor was started";
  std::filesystem::remove_all(folder);
}

// The editor loads no locale: where no UTF-8 locale would load, it edits as ever, a character of
// several bytes as one, and every byte typed reaches the calculator.
TEST(LineEditingStart, WithoutUtf8LocaleEditsAsEver) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!PreloadsWork()) GTEST_SKIP() << kNoPreloads;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  TerminalLaunch launch;
  launch.preloads = {QUAVIX_NO_UTF8_LOCALE};
  const std::string found = SettingsAsSet(kFoundSettings);
  Session session = StartInTerminalWith({}, kFoundSettings, "xterm", launch);
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  EXPECT_NE(SettingsOf(session.terminal), SettingsAsSet(PlainReadingSettings(kFoundSettings)))
      << "the terminal is not read plainly";
  Send(session, "4\xc3\xa9");
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  EXPECT_EQ(ScreenNow(session).Row(0), "4\xc3\xa9");
  EXPECT_EQ(ScreenNow(session).CursorColumn(), 2);
  Send(session, "\r");
  EXPECT_TRUE(AnswerShown(session, "Syntax Error !"));
  Send(session, Keys({"\xc3\xa9", kBackspace, "4\r"}));
  EXPECT_TRUE(AnswerShown(session, "4"));
  Send(session, "+8\xc2\x85\r");
  EXPECT_TRUE(AnswerShown(session, "Syntax Error !"));
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

// The editor's memory is bounded whatever size the window has or is said to have; a terminal that
// tells no size is edited as 80 by 24, whatever COLUMNS and LINES say. Each ends as it should, the
// terminal as found.
struct Screen {
  std::string name;
  winsize start;    // the window at the start
  winsize resized;  // the window resized to, once the program edits (0 x 0: no resize)
  std::vector<std::pair<std::string, std::string>> environment;
  bool edits;  // whether the program edits lines at the start
};

void PrintTo(const Screen& screen, std::ostream* os) { *os << screen.name; }

class Screens : public ::testing::TestWithParam<Screen> {};

TEST_P(Screens, CostBoundedMemory) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
#ifdef QUAVIX_BUILT_EXE_HAS_SANITIZER
  GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#endif
  const Screen& screen = GetParam();
  TerminalLaunch launch;
  launch.window = screen.start;
  launch.environment = screen.environment;
  launch.memory_limit = std::size_t{512} << 20;
  const std::string found = SettingsAsSet(kFoundSettings);
  Session session = StartInTerminalWith({}, kFoundSettings, "xterm", launch);
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  const std::string plain = SettingsAsSet(PlainReadingSettings(kFoundSettings));
  EXPECT_EQ(SettingsOf(session.terminal) != plain, screen.edits) << "whether it edits";
  if (screen.resized.ws_col != 0) {
    ResizeWindow(session, screen.resized);
    Send(session, "+8");
    ASSERT_TRUE(WaitUntilBlockedReading(session));
  } else {
    Send(session, "+8");
  }
  Send(session, "\r");
  if (session.screen) {
    EXPECT_TRUE(AnswerShown(session, "8"));
  } else {
    // No screen of that size is kept: the answer is the last row written.
    ASSERT_TRUE(WaitUntilBlockedReading(session));
    const std::string written = ReceiveReady(session);
    EXPECT_TRUE(written.ends_with("\n8\r\n")) << ::testing::PrintToString(written);
  }
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session, found));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Screens,
    ::testing::Values(Screen{"Usual", {24, 80, 0, 0}, {}, {}, true},
                      Screen{"Widest", {24, 2048, 0, 0}, {}, {}, true},
                      Screen{"HugeAtTheStart", {65535, 65535, 0, 0}, {}, {}, true},
                      Screen{"WideAtTheStart", {24, 30000, 0, 0}, {}, {}, true},
                      Screen{"ResizedToHuge", {24, 80, 0, 0}, {30000, 30000, 0, 0}, {}, true},
                      Screen{"ResizedToWidest", {24, 80, 0, 0}, {1024, 2048, 0, 0}, {}, true},
                      Screen{"HugeColumnsAndLinesVariables",
                             {0, 0, 0, 0},
                             {},
                             {{"COLUMNS", "30000"}, {"LINES", "30000"}},
                             true},
                      Screen{"UsualColumnsAndLinesVariables",
                             {0, 0, 0, 0},
                             {},
                             {{"COLUMNS", "100"}, {"LINES", "30"}},
                             true}),
    [](const auto& param_info) { return param_info.param.name; });

// Under every address-space limit from the least the program reads a pipe with to some megabytes
// more, the program at a terminal given a line of 64 KiB either answers or reports that it is out
// of memory, and leaves the terminal as found: never a crash.
TEST(LineEditingMemory, FailedAllocationIsReported) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
#ifdef QUAVIX_BUILT_EXE_HAS_SANITIZER
  GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#endif
  constexpr std::size_t kStep = 64 << 10;
  std::size_t least = 1 << 20;
  while (least < (std::size_t{64} << 20)) {
    Launch launch;
    launch.memory_limit = least;
    // With the reporter of waits that the sessions below load.
    launch.preloads = {QUAVIX_WAIT_REPORTS};
    const Outcome outcome = RunProgramWith({}, "4\n", launch);
    if (outcome.exit_status == 0 && outcome.out == "4\n") break;
    least += kStep;
  }
  const std::string found = SettingsAsSet(kFoundSettings);
  const std::string report = "quavix: cannot allocate memory: out of memory";
  const std::string kLine = "4" + std::string((std::size_t{64} << 10) - 1, ' ');
  // What the screen ends with, blanks and line ends aside: where the program ends before it has
  // read the whole line, the terminal, its settings given back, echoes the rest of the line.
  const auto last_text = [](const TerminalScreen& shown) {
    std::string text = shown.TextWithScrolledRows();
    text.erase(text.find_last_not_of(" \n") + 1);
    return text;
  };
  int answered = 0, reported = 0;
  // Just above the least limit the C++ run time may have found no room at the start for its
  // reserve for exceptions, and then cannot report a failed allocation at all: the limits begin
  // two steps above it.
  for (std::size_t limit = least + 2 * kStep; limit < least + (std::size_t{6} << 20);
       limit += kStep) {
    SCOPED_TRACE("limit " + std::to_string(limit >> 10) + " KiB");
    TerminalLaunch launch;
    launch.memory_limit = limit;
    Session session = StartInTerminalWith({}, kFoundSettings, "xterm", launch);
    // Started, it waits for a line; else it has ended, and says why.
    if (WaitUntilBlockedReading(session)) SendReceiving(session, kLine + "\r");
    const auto answered_or_reported = [&](const TerminalScreen& shown) {
      const std::string text = last_text(shown);
      return text.ends_with("\n4") || text.ends_with(report);
    };
    WaitUntilScreenShows(session, answered_or_reported);
    // Answered, it reads on until Ctrl-D, or reports its memory gone at the next line.
    if (!last_text(ScreenNow(session)).ends_with(report) && WaitUntilBlockedReading(session)) {
      Send(session, "\x04");
    }
    Outcome ending;
    EXPECT_TRUE(WaitForEnd(session, ending));
    const std::string screen = last_text(ScreenNow(session));
    const bool answer = screen.ends_with("\n4");
    const bool out_of_memory = screen.ends_with(report);
    EXPECT_EQ(ending.exit_status, out_of_memory ? 1 : 0)
        << DescribeScreen(ScreenNow(session)) << " signal " << ending.signal;
    EXPECT_TRUE(answer || out_of_memory) << DescribeScreen(ScreenNow(session));
    EXPECT_EQ(SettingsOf(session.terminal), found);
    (out_of_memory ? reported : answered) += 1;
    EndInputAndWait(session);
  }
  // The limits went from too little for the editor to enough.
  EXPECT_GT(reported, 0);
  EXPECT_GT(answered, 0);
}

TEST_F(LineEditing, UpAndDownGoThroughTheLinesTyped) {
  ExpectAnswer("4", "4");
  ExpectAnswer("+8", "4 + 8");
  ExpectAnswer(kUp, "2");               // +8 again
  ExpectAnswer(Keys({kUp, kUp}), "4");  // the repeat of +8 was not kept
  ExpectAnswer(" \t", "0");
  ExpectAnswer(kUp, "4");  // the blank line was not kept
  // The lines kept, newest first: 4, +8, 4; then +8, 4, +8, 4.
  ExpectAnswer(Keys({kUp, kUp, kUp, kDown}), "4 + 8");
  ExpectAnswer(Keys({"\x10", "\x10", "\x0e"}), "2");    // Ctrl-P and Ctrl-N: +8
  ExpectAnswer(Keys({kUp, kBackspace, "4"}), "2 + 4");  // +8 from the history, edited
}

TEST_F(LineEditing, PastedLinesAreEachAnswered) {
  Send(session_, "4\r+8\r*2\rq\r");
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session_, ending));
  EXPECT_EQ(ending.exit_status, 0);
  EXPECT_EQ(ScreenNow(session_).Text(), "4\n4\n+8\n4 + 8\n*2\n2 + 4\nq\n");
  EndInputAndWait(session_);
}

TEST_F(LineEditing, CtrlDOnAnEmptyLineEnds) {
  ExpectAnswer("4", "4");
  Send(session_, "\x04");
  EXPECT_EQ(EndInputAndWait(session_), 0);
}

// Lines typed before the program is ready are not lost when it sets the terminal up.
TEST(LineEditingStart, LinesTypedAheadAreEachAnswered) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  Session session = StartInTerminalWith({}, InteractiveSettings(), "xterm");
  Send(session, "4\r+8\r*2\r");
  EXPECT_TRUE(WaitUntilScreenShows(session, "2 + 4\n"));
  // The rows of the screen, a line feed before each.
  const std::string screen = "\n" + ScreenNow(session).TextWithScrolledRows();
  const std::size_t first = screen.find("\n4\n");
  const std::size_t second = screen.find("\n4 + 8\n");
  const std::size_t third = screen.find("\n2 + 4\n");
  EXPECT_NE(first, std::string::npos) << screen;
  EXPECT_LT(first, second) << screen;
  EXPECT_LT(second, third) << screen;
  EXPECT_EQ(screen.find("Syntax Error"), std::string::npos) << screen;
  Send(session, "q\r");
  EXPECT_EQ(EndInputAndWait(session), 0);
}

// Where TERM tells nothing (unset, empty, dumb), the terminal is read plainly: a key's code
// reaches the calculator as bytes, shown as ^[ and the rest. Any other type, known or not, edits.
TEST(LineEditingStart, DumbTerminalIsReadPlainly) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  std::vector<std::string> terms = {"dumb", "", "no-such-terminal"};
  for (const std::string& term : terms) {
    SCOPED_TRACE("TERM=" + term);
    const bool edits = EditsLines() && term != "dumb" && !term.empty();
    Session session = StartInTerminalWith({}, InteractiveSettings(), term);
    ASSERT_TRUE(WaitUntilBlockedReading(session));
    Send(session, Keys({"6", kLeft, "1"}));
    ASSERT_TRUE(WaitUntilBlockedReading(session));
    Send(session, kEnter);
    EXPECT_TRUE(AnswerShown(session, edits ? "16" : "Syntax Error !"));
    EXPECT_EQ(ScreenNow(session).Row(0), edits ? "16" : "6^[[D1");
    Send(session, "\x04");
    EXPECT_EQ(EndInputAndWait(session), 0);
  }
}

struct WayOut {
  std::string name;
  std::string keys;  // typed; then `signal` is sent, if any
  int signal;        // sent by kill(); also what the program must end by, or
  int ended_by;      // the signal it must end by (0: it exits with status 0)
};

void PrintTo(const WayOut& way, std::ostream* os) { *os << way.name; }

class WaysOut : public ::testing::TestWithParam<WayOut> {};

TEST_P(WaysOut, LeaveTheTerminalAsFound) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  const WayOut& way = GetParam();
  const std::string found = SettingsAsSet(kFoundSettings);
  // A signal that dumps core writes none: the program inherits the limit.
  rlimit core{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
  const rlimit no_core{0, core.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  Session session = StartInTerminalWith({}, kFoundSettings, "xterm");
  setrlimit(RLIMIT_CORE, &core);
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  Send(session, "4\r+8");
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  ASSERT_NE(SettingsOf(session.terminal), found) << "the editor has the terminal in its own mode";
  Send(session, way.keys);
  if (way.signal != 0) kill(session.pid, way.signal);
  int status = 0;
  ASSERT_EQ(waitpid(session.pid, &status, 0), session.pid);
  EXPECT_EQ(SettingsOf(session.terminal), found);
  if (way.ended_by == 0) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.ended_by) << status;
  }
  close(session.to_program);
  close(session.terminal);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, WaysOut,
    ::testing::Values(
        WayOut{"QuitWord", "\x15q\r", 0, 0}, WayOut{"CtrlD", "\x15\x04", 0, 0},
        WayOut{"CtrlC", "\x03", 0, SIGINT}, WayOut{"Sigint", "", SIGINT, SIGINT},
        WayOut{"Sigterm", "", SIGTERM, SIGTERM}, WayOut{"Sighup", "", SIGHUP, SIGHUP},
        // Signals that end the program by their default action, once it has set the terminal.
        WayOut{"CtrlBackslash", "\x1c", 0, SIGQUIT}, WayOut{"Sigquit", "", SIGQUIT, SIGQUIT},
        WayOut{"Sigalrm", "", SIGALRM, SIGALRM}, WayOut{"Sigusr1", "", SIGUSR1, SIGUSR1},
        WayOut{"Sigusr2", "", SIGUSR2, SIGUSR2}, WayOut{"Sigxcpu", "", SIGXCPU, SIGXCPU},
        WayOut{"Sigvtalrm", "", SIGVTALRM, SIGVTALRM}, WayOut{"Sigprof", "", SIGPROF, SIGPROF},
        // Those of a fault, sent from outside, and the rest that end a process by default.
        WayOut{"Sigsegv", "", SIGSEGV, SIGSEGV}, WayOut{"Sigbus", "", SIGBUS, SIGBUS},
        WayOut{"Sigfpe", "", SIGFPE, SIGFPE}, WayOut{"Sigill", "", SIGILL, SIGILL},
        WayOut{"Sigtrap", "", SIGTRAP, SIGTRAP}, WayOut{"Sigsys", "", SIGSYS, SIGSYS},
        WayOut{"Sigabrt", "", SIGABRT, SIGABRT}, WayOut{"Sigio", "", SIGIO, SIGIO},
        WayOut{"Sigpwr", "", SIGPWR, SIGPWR}, WayOut{"Sigstkflt", "", SIGSTKFLT, SIGSTKFLT},
        WayOut{"Sigrtmin", "", SIGRTMIN, SIGRTMIN},
        WayOut{"Sigrtmin1", "", SIGRTMIN + 1, SIGRTMIN + 1},
        WayOut{"Sigrtmax", "", SIGRTMAX, SIGRTMAX}),
    [](const auto& param_info) { return param_info.param.name; });

// The program as the controlling process of its terminal, which hangs up: it ends by SIGHUP, as
// any program there does, whether it reads the terminal plainly or edits lines.
TEST(LineEditingHangUp, EndsBySighup) {
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  std::vector<std::string> terms = {"dumb"};
  if (EditsLines()) terms.push_back("xterm");
  for (const std::string& term : terms) {
    SCOPED_TRACE("TERM=" + term);
    Session session = StartInTerminalWith({}, InteractiveSettings(), term);
    ASSERT_TRUE(WaitUntilBlockedReading(session));
    Send(session, "4\r");
    EXPECT_TRUE(AnswerShown(session, "4"));
    close(session.to_program);  // the terminal's other side: the terminal hangs up
    session.to_program = session.from_program = -1;
    Outcome ending;
    EXPECT_TRUE(WaitForEnd(session, ending));
    EXPECT_EQ(ending.signal, SIGHUP) << "exit status " << ending.exit_status;
    close(session.terminal);
  }
}

// A fatal failure: standard output is a terminal whose other side has gone, so the answer cannot
// be written; the terminal of standard input is still given back as it was found.
TEST(LineEditingFatal, LeavesTheTerminalAsFound) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  const std::string found = SettingsAsSet(kFoundSettings);
  Session session = StartInTerminalWith({}, kFoundSettings, "xterm", true);
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  close(session.from_program);
  Send(session, "4\r");
  EXPECT_TRUE(IsFatalReport(ReceiveErrors(session, kPatience), "cannot write standard output",
                            "Input/output error"));
  int status = 0;
  ASSERT_EQ(waitpid(session.pid, &status, 0), session.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(SettingsOf(session.terminal), found);
  close(session.to_program);
  close(session.terminal);
  close(session.errors);
}

// The state letter of /proc/PID/stat: S waiting, T stopped, and so on.
char StateOf(pid_t pid) {
  const std::string stat = ReadProcFile(pid, "stat");
  const std::size_t after_name = stat.rfind(") ");
  return after_name == std::string::npos ? '?' : stat[after_name + 2];
}

// Ctrl-Z under job control: the program runs as the foreground job of a session whose leader
// stands in for the shell, so that a stop signal stops it (the kernel ignores one for a process
// group without a parent in the session). The test then plays the shell's `fg` with SIGCONT.
// Plain reading (TERM=dumb) gives the terminal back and takes it again the same way; the line
// typed so far has reached the program already, and the kernel does not show it again.
class Suspends : public ::testing::TestWithParam<std::string> {};

TEST_P(Suspends, CtrlZStopsAndResumesWithTheLineKept) {
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const std::string& term = GetParam();
  const bool edits = term != "dumb";
  if (edits && !EditsLines()) GTEST_SKIP() << kNoEditing;
  if (UnderRunner()) GTEST_SKIP() << "a POSIX pseudo-terminal is no console for the runner";
  const auto [master, slave] = OpenPseudoTerminal(kFoundSettings);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  Session session;
  TakeReportsOfProgram(session);
  const pid_t leader = fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that is killed leaves no leader behind
    ioctl(slave, TIOCSCTTY, 0);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      std::signal(SIGTTOU, SIG_IGN);  // taking the terminal from the background
      tcsetpgrp(slave, getpid());
      std::signal(SIGTTOU, SIG_DFL);
      for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(slave, fd);
      for (const int fd : {master, slave, report[0], report[1]}) close(fd);
      setenv("TERM", term.c_str(), 1);
      ExecProgram({}, session);
    }
    setpgid(job, job);
    if (write(report[1], &job, sizeof job) != sizeof job) _exit(126);
    int status = 0;
    while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
  }
  close(report[1]);
  ASSERT_EQ(read(report[0], &session.pid, sizeof session.pid),
            static_cast<ssize_t>(sizeof session.pid));
  close(report[0]);
  session.to_program = session.from_program = master;
  session.terminal = slave;
  session.screen = std::make_shared<TerminalScreen>(24, 80);
  const std::string found = SettingsAsSet(kFoundSettings);

  ASSERT_TRUE(WaitUntilBlockedReading(session));
  Send(session, "+8");
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  ReceiveReady(session);
  const std::string editing = SettingsOf(slave);
  Send(session, "\x1a");
  --session.sent;  // the terminal takes Ctrl-Z itself; the program never reads it
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (StateOf(session.pid) != 'T' && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);  // polling for the stop, no more
  }
  ASSERT_EQ(StateOf(session.pid), 'T') << "Ctrl-Z did not stop the program";
  EXPECT_EQ(SettingsOf(slave), found) << "the terminal is given back while the program is stopped";
  // The shell writes meanwhile, and its user types fg.
  const std::string_view shell = "\r\n[1]+  Stopped  quavix\r\n$ fg\r\n";
  ASSERT_EQ(write(slave, shell.data(), shell.size()), static_cast<ssize_t>(shell.size()));

  ASSERT_EQ(kill(session.pid, SIGCONT), 0);
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  const TerminalScreen& screen = ScreenNow(session);
  if (edits) {
    EXPECT_EQ(screen.Row(screen.CursorRow()), "+8")
        << "the line is not drawn again; " << DescribeScreen(screen);
  }
  EXPECT_EQ(SettingsOf(slave), editing) << "the program has the terminal again, in its one mode";
  Send(session, ".\r");
  EXPECT_TRUE(AnswerShown(session, "8 + 16"));  // +8. after the resume
  if (edits) {
    EXPECT_EQ(screen.Row(screen.CursorRow() - 2), "+8.");
  }
  EXPECT_EQ(SettingsOf(slave), editing) << "between lines too";
  Send(session, "q\r");
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(SettingsOf(slave), found);
  close(master);
  close(slave);
}

INSTANTIATE_TEST_SUITE_P(LinuxJobControl, Suspends, ::testing::Values("xterm", "dumb"),
                         [](const auto& param_info) { return param_info.param; });

}  // namespace
}  // namespace quavix::testing
