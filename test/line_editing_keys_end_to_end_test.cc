// Every key of the line editor at a terminal, as a terminal emulator shows its work: each key on a
// short line, on a line over three rows, and on a line whose wide characters cross a row's end.
// The screen shows the line as the key leaves it, rows and cursor, and Enter answers that line as
// a pipe answers the same bytes.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

bool EditsLines() { return QUAVIX_LINE_EDITING_BUILT && !UnderRunner(); }
constexpr const char* kNoEditing = "the program under test edits no lines on a POSIX terminal";

constexpr int kColumns = 80;

// Where a line is on the screen: the text of its rows (the blanks at their ends left out), and the
// cursor.
struct Layout {
  std::vector<std::string> rows;
  int cursor_row = 0;
  int cursor_column = 0;
};

// The code point at the start of `text`, and its length in bytes.
std::pair<char32_t, std::size_t> Decode(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(0) < 0x80) return {byte(0), 1};
  if (byte(0) < 0xE0) return {(byte(0) & 0x1F) << 6 | (byte(1) & 0x3F), 2};
  return {(byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F), 3};
}

// The columns a code point takes, for the characters these tests type.
int Width(char32_t ch) {
  if (ch >= 0x300 && ch <= 0x36F) return 0;    // combining marks
  if (ch >= 0x4E00 && ch <= 0x9FFF) return 2;  // CJK ideographs
  if (ch < 0x20 || ch == 0x7F) return 2;       // shown as ^X
  return 1;
}

// The line laid out over rows of `columns` from column 0, as a terminal shows it: a wide
// character that does not fit at the end of a row starts the next one, a tab goes on to the next
// multiple of 8 columns, a control character shows as ^X. `cursor` is a byte of `line`.
Layout LayOut(std::string_view line, std::size_t cursor, int columns) {
  Layout layout;
  layout.rows.emplace_back();
  int column = 0;
  const auto next_row = [&] {
    layout.rows.emplace_back();
    column = 0;
  };
  for (std::size_t at = 0;;) {
    if (at == cursor) {
      if (column == columns) next_row();
      layout.cursor_row = static_cast<int>(layout.rows.size()) - 1;
      layout.cursor_column = column;
    }
    if (at == line.size()) break;
    const auto [ch, length] = Decode(line.substr(at));
    std::string shown(line.substr(at, length));
    at += length;
    int width = Width(ch);
    if (ch == '\t') {
      width = (column / 8 + 1) * 8 - column;
      shown.assign(static_cast<std::size_t>(width), ' ');
    } else if (ch < 0x20 || ch == 0x7F) {
      shown = {'^', static_cast<char>(ch ^ 0x40)};
    }
    if (column + width > columns) next_row();
    layout.rows.back() += shown;
    column += width;
  }
  for (std::string& row : layout.rows) row.erase(row.find_last_not_of(' ') + 1);
  return layout;
}

// The answer of the program through a pipe to the line `line` after the line 4.
std::string PipeAnswer(std::string_view line) {
  const std::string out = RunProgram({}, "4\n" + std::string(line) + "\n").out;
  const std::size_t first = out.find('\n');
  const std::size_t second = out.find('\n', first + 1);
  return out.substr(first + 1, second - first - 1);
}

// Whether the screen's rows from `top` on show `rows` and nothing below them, with the cursor at
// (`cursor_row`, `cursor_column`).
::testing::AssertionResult Shows(const TerminalScreen& screen, int top,
                                 const std::vector<std::string>& rows, int cursor_row,
                                 int cursor_column) {
  bool same = screen.CursorRow() == cursor_row && screen.CursorColumn() == cursor_column;
  for (int row = top; row < screen.Rows(); ++row) {
    const std::size_t i = static_cast<std::size_t>(row - top);
    same = same && screen.Row(row) == (i < rows.size() ? rows[i] : "");
  }
  if (same) return ::testing::AssertionSuccess();
  std::string expected;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    expected += std::to_string(top + static_cast<int>(i)) + "\t|" + rows[i] + "|\n";
  }
  return ::testing::AssertionFailure() << "expected from row " << top << ":\n"
                                       << expected << "cursor at row " << cursor_row << ", column "
                                       << cursor_column << "\nshown: " << DescribeScreen(screen);
}

// A key of the editor, typed after `before` on a line that starts with the variant's text.
struct KeyCase {
  std::string name;
  std::string before;  // keys typed after the start of the line
  std::string key;
  // The line the key leaves: '@' stands for the start of the line, '|' for the cursor; rows after
  // a '\n' are those the editor shows below the line (a search's).
  std::string after;
  int bells = 0;         // the bells the key rings
  bool cleared = false;  // the screen cleared: the line at the top
};

// The text the lines start with.
struct Start {
  std::string name;
  std::string text;
};

const Start kShort{"Short", ""};
// The calculator takes away leading blanks: 170 of them put the command on a third row.
const Start kOverThreeRows{"OverThreeRows", std::string(170, ' ')};
// 39 ideographs (78 columns) and a letter leave the last column of the first row empty: the next
// ideograph starts the second row.
const Start kWideCharacters{"WideCharacters", [] {
                              std::string text;
                              for (int i = 0; i < 39; ++i) text += "\xe6\xbc\xa2";  // U+6F22
                              return text + "a\xe5\xad\x97\xe5\xad\x97 ";           // U+5B57
                            }()};

struct KeyTest {
  KeyCase key;
  Start start;
  std::string term;
};

void PrintTo(const KeyTest& test, std::ostream* os) {
  *os << test.key.name << " on " << test.start.name << " at TERM=" << test.term;
}

// Keys as a terminal sends them.
constexpr std::string_view kEsc = "\x1b";
constexpr std::string_view kLeft = "\x1b[D", kRight = "\x1b[C", kUp = "\x1b[A", kDown = "\x1b[B";

std::string Keys(std::initializer_list<std::string_view> keys) {
  std::string bytes;
  for (const std::string_view key : keys) bytes += key;
  return bytes;
}

const std::vector<KeyCase> kKeyCases = {
    // Moving the cursor.
    {"CtrlA", "8.", "\x01", "|@8."},
    {"Home", "8.", "\x1b[H", "|@8."},
    {"HomeOfTheKeypad", "8.", "\x1bOH", "|@8."},
    {"CtrlE", "8.\x01", "\x05", "@8.|"},
    {"End", "8.\x01", "\x1b[F", "@8.|"},
    {"CtrlB", "48", "\x02", "@4|8"},
    {"Left", "48", std::string(kLeft), "@4|8"},
    {"CtrlF", "48\x02\x02", "\x06", "@4|8"},
    {"Right", Keys({"48", kLeft, kLeft}), std::string(kRight), "@4|8"},
    {"AltB", "4 ab",
     "\x1b"
     "b",
     "@4 |ab"},
    {"AltF", Keys({"ab cd", kEsc, "b", kEsc, "b"}),
     "\x1b"
     "f",
     "@ab| cd"},
    // Deleting and putting back.
    {"Backspace", "44", "\x7f", "@4|"},
    {"CtrlH", "4x", "\x08", "@4|"},
    {"Delete", Keys({"x4", kLeft, kLeft}), "\x1b[3~", "@|4"},
    {"CtrlDInsideTheLine", Keys({"+8x.", kLeft, kLeft}), "\x04", "@+8|."},
    {"CtrlDAtTheEnd", "4", "\x04", "@4|"},
    {"CtrlW", "4 xy", "\x17", "@4 |"},
    {"AltBackspace", "4 xy", "\x1b\x7f", "@4 |"},
    {"AltCtrlH", "4 xy", "\x1b\x08", "@4 |"},
    {"AltD", Keys({"ab cd", kEsc, "b", kEsc, "b"}),
     "\x1b"
     "d",
     "@| cd"},
    {"CtrlK", Keys({"4..", kLeft, kLeft}), "\x0b", "@4|"},
    {"CtrlU", "abc", "\x15", "|"},
    {"CtrlUInsideTheLine", Keys({"ab4", kLeft}), "\x15", "|4"},
    {"CtrlYAfterCtrlW", "x 8\x17\x01", "\x19", "8|@x "},
    {"CtrlYAfterCtrlK", Keys({"4..", kLeft, kLeft, "\x0b", kLeft}), "\x19", "@..|4"},
    {"AltW", "+8",
     "\x1b"
     "w",
     "@+8|"},
    {"CtrlYAfterAltW", "+8\x1bw", "\x19", "@+8@+8|"},
    {"CtrlXCtrlX", "4.", "\x18\x18", "|@4."},
    // Changing words and characters.
    {"AltC", Keys({"ab cd", kEsc, "b", kEsc, "b"}),
     "\x1b"
     "c",
     "@Ab| cd"},
    {"AltL", Keys({"AB CD", kEsc, "b", kEsc, "b"}),
     "\x1b"
     "l",
     "@ab| CD"},
    {"AltU", Keys({"ab cd", kEsc, "b", kEsc, "b"}),
     "\x1b"
     "u",
     "@AB| cd"},
    {"CtrlT", Keys({"48+", kLeft}), "\x14", "@4+8|"},
    {"CtrlTAtTheEnd", "4.+", "\x14", "@4+.|"},
    {"AltCtrlUnderscore", "4 ab", "\x1b\x1f", "@4 abab|"},
    // Other keys.
    {"Tab", "4", "\t", "@4\t|"},
    {"CtrlV", "4", "\x16\x01", "@4\x01|"},
    {"CtrlL", "4", "\x0c", "@4|", 0, true},
    {"AltCtrlL", "4", "\x1b\x0c", "@4|", 0, true},
    {"AltDigits", "+8",
     "\x1b"
     "3.",
     "@+8...|"},
    {"EscThenDigits", "+8",
     "\x1b"
     "12x",
     "@+8xxxxxxxxxxxx|"},
    {"Up", "+8", std::string(kUp), "4|"},
    {"CtrlP", "+8", "\x10", "4|"},
    {"Down", Keys({"+8", kUp}), std::string(kDown), "@+8|"},
    {"CtrlN", "+8\x10", "\x0e", "@+8|"},
    {"DownOnTheNewestLine", "+8", std::string(kDown), "@+8|", 1},
    {"UpOnTheOldestLine", Keys({"+8", kUp}), std::string(kUp), "4|", 1},
    {"CtrlR", "",
     "\x12"
     "4",
     "|4\nbck:4"},
    {"CtrlRFindingNothing", "+8",
     "\x12"
     "x",
     "@+8|\nbck?x", 1},
    {"CtrlO", "4", "\x0f", "@4|"},
    {"CtrlCloseBracket", "4", "\x1d", "@4|"},
    {"CtrlG", "4", "\x07", "@4|", 1},
    {"CtrlCaret", "4", "\x1e", "@4|", 1},
    {"CtrlUnderscore", "4", "\x1f", "@4|", 1},
    {"AltP", "4",
     "\x1b"
     "p",
     "@4|", 1},
    {"AltN", "4",
     "\x1b"
     "n",
     "@4|", 1},
    {"AltX", "4",
     "\x1b"
     "x",
     "@4|", 1},
    {"CtrlXThenAnotherKey", "4",
     "\x18"
     "a",
     "@4|", 1},
    {"Insert", "4", "\x1b[2~", "@4|", 1},
    {"PageUp", "4", "\x1b[5~", "@4|", 1},
    {"F1", "4", "\x1bOP", "@4|", 1},
    {"F5", "4", "\x1b[15~", "@4|", 1},
    {"CtrlRight", "4", "\x1b[1;5C", "@4|", 1},
    // Characters of several bytes and columns.
    {"BackspaceOfAWideCharacter", "4\xe5\xad\x97", "\x7f", "@4|"},
    {"LeftOverAWideCharacter", "4\xe5\xad\x97", std::string(kLeft), "@4|\xe5\xad\x97"},
    {"BackspaceOfACombinedCharacter", "4e\xcc\x81", "\x7f", "@4|"},
    {"LeftOverACombinedCharacter", "4e\xcc\x81", std::string(kLeft), "@4|e\xcc\x81"},
    {"TypingBeforeTheStart", "8.\x01", "+", "+|@8."},
};

// The line a case's `after` stands for, and where its cursor is, with `start` for '@'.
std::pair<std::string, std::size_t> LineOf(std::string_view after, std::string_view start) {
  std::string line;
  std::size_t cursor = 0;
  for (const char ch : after.substr(0, after.find('\n'))) {
    if (ch == '@') {
      line += start;
    } else if (ch == '|') {
      cursor = line.size();
    } else {
      line += ch;
    }
  }
  return {line, cursor};
}

class LineEditingKeys : public ::testing::TestWithParam<KeyTest> {
 protected:
  void SetUp() override {
    if (!EditsLines()) GTEST_SKIP() << kNoEditing;
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  }
  void TearDown() override {
    if (session_.pid > 0) {
      kill(session_.pid, SIGKILL);
      EndInputAndWait(session_);
    }
  }
  Session session_;
};

TEST_P(LineEditingKeys, ShowTheLineAndAnswerIt) {
  const KeyCase& key = GetParam().key;
  const std::string& start = GetParam().start.text;
  const auto [line, cursor] = LineOf(key.after, start);
  std::vector<std::string> below;
  for (std::size_t at = key.after.find('\n'); at != std::string::npos;) {
    const std::size_t end = key.after.find('\n', at + 1);
    below.push_back(key.after.substr(at + 1, end - at - 1));
    at = end;
  }
  const std::string answer = PipeAnswer(line);

  session_ = StartInTerminalWith({}, InteractiveSettings(), GetParam().term);
  ASSERT_TRUE(WaitUntilBlockedReading(session_)) << "the program did not start";
  // A line answered first, so that the line edited starts on the third row.
  Send(session_, "4\r");
  ASSERT_TRUE(WaitUntilScreenShows(session_, [](const TerminalScreen& screen) {
    return screen.Row(1) == "4" && screen.CursorRow() == 2;
  }));
  ASSERT_TRUE(WaitUntilBlockedReading(session_));
  Send(session_, start + key.before);
  ASSERT_TRUE(WaitUntilBlockedReading(session_)) << "the keys before were not taken";
  const int bells = ScreenNow(session_).Bells();
  Send(session_, key.key);
  ASSERT_TRUE(WaitUntilBlockedReading(session_)) << "the key was not taken";

  const int top = key.cleared ? 0 : 2;
  Layout layout = LayOut(line, cursor, kColumns);
  std::vector<std::string> rows = layout.rows;
  rows.insert(rows.end(), below.begin(), below.end());
  const TerminalScreen& screen = ScreenNow(session_);
  EXPECT_TRUE(Shows(screen, top, rows, top + layout.cursor_row, layout.cursor_column))
      << "after " << ::testing::PrintToString(key.key);
  EXPECT_EQ(screen.Bells() - bells, key.bells) << "bells";

  // Enter: the line stays as it is, its answer on the row below it, the cursor below that.
  Send(session_, "\r");
  rows = layout.rows;
  rows.push_back(answer);
  const int answer_row = top + static_cast<int>(layout.rows.size());
  ASSERT_TRUE(WaitUntilScreenShows(
      session_, [&](const TerminalScreen& shown) { return shown.CursorRow() > answer_row; }));
  ASSERT_TRUE(WaitUntilBlockedReading(session_));
  EXPECT_TRUE(Shows(ScreenNow(session_), top, rows, answer_row + 1, 0)) << "after Enter";
}

std::vector<KeyTest> KeyTests() {
  std::vector<KeyTest> tests;
  for (const Start& start : {kShort, kOverThreeRows, kWideCharacters}) {
    for (const KeyCase& key : kKeyCases) tests.push_back({key, start, "xterm-256color"});
  }
  // Any other terminal type edits as these do: no terminal database is read.
  for (const std::string term : {"xterm-kitty", "quavix-invented-terminal"}) {
    for (const KeyCase& key : kKeyCases) tests.push_back({key, kShort, term});
  }
  return tests;
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditingKeys, ::testing::ValuesIn(KeyTests()),
                         [](const auto& param_info) {
                           std::string term;
                           for (const char ch : param_info.param.term) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) term += ch;
                           }
                           return param_info.param.key.name + "On" + param_info.param.start.name +
                                  "At" + term;
                         });

// A session at xterm-256color for the keys that take more than one look.
class LineEditingSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EditsLines()) GTEST_SKIP() << kNoEditing;
    if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
    session_ = StartInTerminalWith({}, FoundSettings(), "xterm-256color");
    ASSERT_TRUE(WaitUntilBlockedReading(session_)) << "the program did not start";
  }
  void TearDown() override {
    if (session_.pid > 0) {
      kill(session_.pid, SIGKILL);
      EndInputAndWait(session_);
    }
  }

  // Types `keys` and waits until the program has taken them.
  void Type(std::string_view keys) {
    Send(session_, keys);
    ASSERT_TRUE(WaitUntilBlockedReading(session_)) << ::testing::PrintToString(keys);
  }

  // Types `line` and Enter, and waits for `answer` below it.
  void Answer(const std::string& line, const std::string& answer) {
    Send(session_, line + "\r");
    ASSERT_TRUE(WaitUntilScreenShows(session_, line + "\n" + answer + "\n"));
    ASSERT_TRUE(WaitUntilBlockedReading(session_));
  }

  const std::string found_ = SettingsAsSet(FoundSettings());
  Session session_;
};

// Ctrl-G after a search that found nothing gives the line and the cursor back as they were before
// Ctrl-R, and the row of the search goes.
TEST_F(LineEditingSteps, CtrlGAfterAFailedSearchGivesTheLineBack) {
  Answer("4", "4");
  Answer("*2", "2");
  for (const bool at_the_start : {false, true}) {
    SCOPED_TRACE(at_the_start ? "cursor at the start" : "cursor at the end");
    const int row = ScreenNow(session_).CursorRow();
    Type(at_the_start ? "+8\x01" : "+8");
    const int bells = ScreenNow(session_).Bells();
    Type(
        "\x12"
        "2x");
    EXPECT_EQ(ScreenNow(session_).Row(row), "*2") << "the line found for 2";
    EXPECT_EQ(ScreenNow(session_).Row(row + 1), "bck?2x") << DescribeScreen(ScreenNow(session_));
    EXPECT_EQ(ScreenNow(session_).Bells(), bells + 1) << "x finds nothing";
    Type("\x07");
    const TerminalScreen& screen = ScreenNow(session_);
    EXPECT_TRUE(Shows(screen, row, {"+8"}, row, at_the_start ? 0 : 2));
    if (at_the_start) {
      Type("\x05");
      EXPECT_TRUE(Shows(ScreenNow(session_), row, {"+8"}, row, 2));
    }
    Send(session_, "\r");
    ASSERT_TRUE(WaitUntilScreenShows(session_, "+8\n2 + 8\n"));
    ASSERT_TRUE(WaitUntilBlockedReading(session_));
    Answer("*2", "2");
  }
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session_, found_));
}

// Ctrl-V takes the next key as a byte of the line, also Ctrl-C and Ctrl-Z, which the terminal
// would otherwise turn into signals: typed apart, as a person types them.
TEST_F(LineEditingSteps, CtrlVTakesASignalKey) {
  for (const std::string key : {"\x03", "\x1a"}) {
    const std::string out = RunProgram({}, "4" + key + "\n").out;
    const std::string answer = out.substr(0, out.find('\n'));
    Type("4\x16");
    Type(key);
    const std::string shown = key == "\x03" ? "4^C" : "4^Z";
    EXPECT_EQ(ScreenNow(session_).Row(ScreenNow(session_).CursorRow()), shown);
    Send(session_, "\r");
    ASSERT_TRUE(WaitUntilScreenShows(session_, shown + "\n" + answer + "\n"));
    ASSERT_TRUE(WaitUntilBlockedReading(session_));
  }
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session_, found_));
}

// Enter, Ctrl-M and Ctrl-J each end the line.
TEST_F(LineEditingSteps, EveryEnterKeyEndsTheLine) {
  Send(session_, "4\r");
  ASSERT_TRUE(WaitUntilScreenShows(session_, "4\n4\n"));
  ASSERT_TRUE(WaitUntilBlockedReading(session_));
  Send(session_, "+8\n");
  ASSERT_TRUE(WaitUntilScreenShows(session_, "4\n4\n+8\n4 + 8\n"));
  ASSERT_TRUE(WaitUntilBlockedReading(session_));
  EXPECT_TRUE(CtrlDEndsWithTerminalAs(session_, found_));
}

// A request to end while the editor searches 1000 lines of 2000 characters for a text that almost
// matches everywhere: the program ends by that signal within a moment, the terminal as found.
class SearchEnds : public LineEditingSteps, public ::testing::WithParamInterface<int> {};

TEST_P(SearchEnds, ByTheSignalWithinAMoment) {
  constexpr auto kMoment = std::chrono::seconds(1);
  std::string paste;
  for (int i = 1; i <= 1000; ++i) {
    const std::string command = "+i" + std::to_string(i % 960 + 1) + " ";
    paste += command + std::string(2000 - command.size(), ' ') + "\r";
  }
  SendReceiving(session_, paste);
  ASSERT_TRUE(WaitUntilBlockedReadingWhileReceiving(session_, kPatience * 6))
      << "the lines were not all answered";
  Send(session_, "\x12" + std::string(200, ' ') + "z" + std::string(100, '\x12'));
  // The keys taken, the program may still search: the request to end comes then.
  ASSERT_TRUE(WaitUntilAllRead(session_)) << "the search keys were not taken";
  ASSERT_EQ(kill(session_.pid, GetParam()), 0);
  const auto signalled = std::chrono::steady_clock::now();
  Outcome ending;
  EXPECT_TRUE(WaitForEnd(session_, ending, kPatience));
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, kMoment) << "too late";
  EXPECT_EQ(ending.signal, GetParam()) << "exit status " << ending.exit_status;
  EXPECT_EQ(SettingsOf(session_.terminal), found_);
  EndInputAndWait(session_);
}

INSTANTIATE_TEST_SUITE_P(Keys, SearchEnds, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& param_info) { return SignalName(param_info.param); });

}  // namespace
}  // namespace quavix::testing
