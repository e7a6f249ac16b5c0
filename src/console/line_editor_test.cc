#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/line_chars.h"
#include "terminal_screen.h"

namespace quavix {
namespace {

using testing::TerminalScreen;

// An editor drawing onto a terminal emulator's screen of its size.
struct Session {
  explicit Session(int columns = 80, int rows = 24)
      : screen(std::make_unique<TerminalScreen>(rows, columns)) {
    std::string draw;
    SetScreenSize(editor, ScreenSize{columns, rows}, draw);
    screen->Feed(draw);
  }
  Fed Feed(std::string_view keys) {
    std::string draw;
    const Fed fed = FeedKeys(editor, keys, draw);
    screen->Feed(draw);
    drawn += draw;
    return fed;
  }
  // Feeds keys until all are taken; the kind of the last call.
  Fed FeedAll(std::string_view keys) {
    Fed fed;
    while (!keys.empty()) {
      fed = Feed(keys);
      keys.remove_prefix(fed.taken);
      if (fed.kind != Fed::kMore) break;
    }
    return fed;
  }
  // The window made another size, as a terminal that does not rewrap its rows does it: each
  // row cut to the width, the cursor kept on the screen. (Not through libvterm's own resize,
  // which crashes on some sizes.)
  void Resize(int columns, int rows) {
    const int drop = std::max(0, screen->CursorRow() - (rows - 1));
    const int cursor_row = screen->CursorRow() - drop;
    const int cursor_column = std::min(screen->CursorColumn(), columns - 1);
    auto resized = std::make_unique<TerminalScreen>(rows, columns);
    for (int row = 0; row < rows && row + drop < screen->Rows(); ++row) {
      const std::string text = screen->Row(row + drop);
      std::size_t cut = 0;
      for (int width = 0; cut < text.size();) {
        const CharInfo info = CharAt(text, cut);
        width += info.width;
        if (width > columns) break;
        cut += info.size;
      }
      resized->Feed("\x1b[" + std::to_string(row + 1) + "H" + text.substr(0, cut));
    }
    resized->Feed("\x1b[" + std::to_string(cursor_row + 1) + ";" +
                  std::to_string(cursor_column + 1) + "H");
    screen = std::move(resized);
    std::string draw;
    SetScreenSize(editor, ScreenSize{columns, rows}, draw);
    screen->Feed(draw);
  }
  // Enters a line and starts the next.
  void Enter(std::string_view line) {
    const Fed fed = FeedAll(std::string(line) + "\r");
    ASSERT_EQ(fed.kind, Fed::kLine);
    NextLine(editor);
  }

  LineEditor editor;
  std::unique_ptr<TerminalScreen> screen;
  std::string drawn;
};

// The line with a '|' where the cursor is.
std::string Marked(const LineEditor& editor) {
  std::string text = editor.line;
  text.insert(editor.cursor, "|");
  return text;
}

TEST(LineEditor, Keys) {
  const struct {
    std::vector<std::string> reads;
    std::string line;  // with '|' at the cursor
    bool bell = false;
  } cases[] = {
      // Characters in and out, one character with its marks and raw bytes as they came.
      {{"abc"}, "abc|"},
      {{"abc\x7f"}, "ab|"},
      {{"abc\x08\x08"}, "a|"},
      {{"\x7f"}, "|", true},
      {{"ab\x1b[Dx"}, "ax|b"},
      {{"ab\x1b[D\x1b[D\x1b[D\x1b[Cx"}, "ax|b", true},
      {{"a\xc3\xa9", "\x1b[D\x7f"}, "|\xc3\xa9"},
      {{"e\xcc\x81x\x1b[D\x1b[D\x7f"}, "|e\xcc\x81x", true},
      {{"\xc3", "\xa9\x1b[D"}, "|\xc3\xa9"},
      {{"\xff\xc3\x1b[D"}, "\xff|\xc3"},
      {{std::string("\0\t\x16\x03\x16\r", 6)}, std::string("\0\t\x03\r|", 5)},
      {{"ab\x1b[D\x1b[3~"}, "a|"},
      {{"ab\x1b[3~"}, "ab|"},
      // Moves.
      {{"abc\x01"}, "|abc"},
      {{"abc\x01\x05"}, "abc|"},
      {{"abc\x1b[H"}, "|abc"},
      {{"abc\x1b[1~\x1b[4~"}, "abc|"},
      {{"abc\x1bOH\x06"}, "a|bc"},
      {{"abc\x02\x02"}, "a|bc"},
      {{"4 +8. i30\x1b"
        "b"},
       "4 +8. |i30"},
      {{"4 +8. i30\x1b"
        "b\x1b"
        "B"},
       "4 +|8. i30"},
      {{"4 +8. i30\x01\x1b"
        "f\x1b"
        "f"},
       "4 +8.| i30"},
      {{"ab cd", "\x1b", "b"}, "ab |cd"},  // Esc, then B: Alt-B
      // Deleting and putting back.
      {{"ab cd\x17"}, "ab |"},
      {{"ab cd  \x17"}, "ab |"},
      {{"ab cd\x17\x01\x19"}, "cd|ab "},
      {{"ab cd\x1b\x7f"}, "ab |"},
      {{"ab cd\x1b\x08"}, "ab |"},
      {{"ab cd\x01\x1b"
        "d"},
       "| cd"},
      {{"ab cd\x01\x1b"
        "d\x1b"
        "d"},
       "|"},
      {{"abcd\x02\x02\x0b"}, "ab|"},
      {{"abcd\x02\x15"}, "|d"},
      {{"abcd\x02\x02\x0b\x01\x19"}, "cd|ab"},
      {{"abcd\x1bw\x19"}, "abcdabcd|"},
      {{"abcd\x18\x18"}, "|abcd"},
      {{"abcd\x18\x18\x18\x18"}, "abcd|"},
      {{"ab\x15"
        "cd\x19\x18\x18"},
       "cd|ab"},
      {{"a\x18"
        "b"},
       "a|",
       true},
      // Changing words and characters.
      {{"hello world\x01\x1b"
        "c"},
       "Hello| world"},
      {{"hello world\x01\x1b"
        "c\x1b"
        "C"},
       "Hello World|"},
      {{"hEllo\x01\x1bu"}, "HELLO|"},
      {{"HELLO wOrld\x01\x1b"
        "f\x1bl"},
       "HELLO world|"},
      {{"\xc3\xa9t\xc3\xa9\x01\x1bu"}, "\xc3\x89T\xc3\x89|"},
      {{"ab\x14"}, "ba|"},
      {{"abc\x02\x14"}, "acb|"},
      {{"abc\x01\x14"}, "|abc", true},
      {{"a\x14"}, "a|", true},
      {{"\xc3\xa9\xe4\xb8\xad\x14"}, "\xe4\xb8\xad\xc3\xa9|"},
      {{"ab cd\x1b\x1f"}, "ab cdcd|"},
      // Repeat counts: Esc and digits, then the key.
      {{"\x1b", "12x"}, std::string(12, 'x') + "|"},
      {{"\x1b"
        "3a"},
       "aaa|"},
      {{"abcdef\x1b"
        "2\x7f"},
       "abcd|"},
      {{"abcdef\x1b"
        "3\x1b[D"},
       "abc|def"},
      {{"a b c d\x1b"
        "2\x17"},
       "a b |"},
      // Keys that do nothing, some with the bell.
      {{"a\x0f\x1d"}, "a|"},
      {{"a\x07"}, "a|", true},
      {{"a\x1e"}, "a|", true},
      {{"a\x1f"}, "a|", true},
      {{"a\x1bpb"}, "ab|", true},
      {{"a\x1b[2~\x1b[6~\x1b[15~\x1b[1;5C\x1bOP"}, "a|", true},
  };
  for (const auto& c : cases) {
    Session s;
    for (const auto& read : c.reads) EXPECT_EQ(s.FeedAll(read).kind, Fed::kMore);
    EXPECT_EQ(Marked(s.editor), c.line) << ::testing::PrintToString(c.reads);
    EXPECT_EQ(s.screen->Bells() > 0, c.bell) << ::testing::PrintToString(c.reads);
  }
}

TEST(LineEditor, LineEnds) {
  Session s;
  Fed fed = s.Feed("4\r\n+8\n*2\r");
  EXPECT_EQ(fed.kind, Fed::kLine);
  EXPECT_EQ(fed.taken, 2u);
  EXPECT_EQ(LineText(s.editor), "4");
  NextLine(s.editor);
  fed = s.Feed("\n+8\n*2\r");  // the LF of CR LF is dropped
  EXPECT_EQ(fed.kind, Fed::kLine);
  EXPECT_EQ(fed.taken, 4u);
  EXPECT_EQ(LineText(s.editor), "+8");
  NextLine(s.editor);
  fed = s.Feed("*2\r");
  EXPECT_EQ(LineText(s.editor), "*2");
  NextLine(s.editor);
  fed = s.Feed("\n\n");  // the LF after a CR in the next read too; then an empty line
  EXPECT_EQ(fed.kind, Fed::kLine);
  EXPECT_EQ(fed.taken, 2u);
  EXPECT_EQ(LineText(s.editor), "");
  NextLine(s.editor);
  EXPECT_EQ(s.screen->Text(), "4\n+8\n*2\n");
  EXPECT_EQ(s.screen->CursorRow(), 4);
  EXPECT_EQ(s.screen->CursorColumn(), 0);
}

TEST(LineEditor, CtrlDEndsOnAnEmptyLineOnly) {
  Session s;
  EXPECT_EQ(s.Feed("ab\x1b[D\x04").kind, Fed::kMore);
  EXPECT_EQ(s.editor.line, "a");
  EXPECT_EQ(s.Feed("\x04").kind, Fed::kMore);  // at the end: nothing
  EXPECT_EQ(s.editor.line, "a");
  const Fed fed = s.Feed("\x7f\x04xyz");
  EXPECT_EQ(fed.kind, Fed::kEnd);
  EXPECT_EQ(fed.taken, 2u);
}

TEST(LineEditor, DrawsAppendsAndWrappedLines) {
  Session s(10, 5);
  s.Feed("0123456789abc");
  EXPECT_EQ(s.screen->Text(), "0123456789\nabc\n");
  EXPECT_EQ(s.screen->CursorRow(), 1);
  EXPECT_EQ(s.screen->CursorColumn(), 3);
  s.Feed("defghij");  // fills the second row: the cursor goes to the third
  EXPECT_EQ(s.screen->Text(), "0123456789\nabcdefghij\n");
  EXPECT_EQ(s.screen->CursorRow(), 2);
  EXPECT_EQ(s.screen->CursorColumn(), 0);
  s.Feed("\x1b[D\x1b[D\x1b[DXY");  // inserted in the middle: the rest moves on
  EXPECT_EQ(s.screen->Text(), "0123456789\nabcdefgXYh\nij\n");
  EXPECT_EQ(s.screen->CursorRow(), 1);
  EXPECT_EQ(s.screen->CursorColumn(), 9);
  s.Feed("\x7f\x7f\x7f");
  EXPECT_EQ(s.screen->Text(), "0123456789\nabcdefhij\n");
  EXPECT_EQ(s.screen->CursorRow(), 1);
  EXPECT_EQ(s.screen->CursorColumn(), 6);
  EXPECT_EQ(s.Feed("\r").kind, Fed::kLine);
  EXPECT_EQ(s.screen->CursorRow(), 2);
  EXPECT_EQ(s.screen->CursorColumn(), 0);
}

// The rows of the screen from `first` on, each ended by '\n', the blank ones at the end left out.
std::string RowsFrom(const TerminalScreen& screen, int first) {
  std::string text;
  std::string blanks;
  for (int row = first; row < screen.Rows(); ++row) {
    const std::string shown = screen.Row(row);
    blanks += shown + "\n";
    if (!shown.empty()) text += std::exchange(blanks, "");
  }
  return text;
}

TEST(LineEditor, DrawsCharactersAsTheyShow) {
  const struct {
    int columns;
    std::string keys;
    std::string rows;
    int cursor_row, cursor_column;
  } cases[] = {
      // A wide character that does not fit in what is left of a row starts the next one.
      {10, "12345678\xe4\xb8\xad", "12345678\xe4\xb8\xad\n", 1, 0},
      {10, "123456789\xe4\xb8\xad", "123456789\n\xe4\xb8\xad\n", 1, 2},
      {10, "123456789\xe4\xb8\xad\x01", "123456789\n\xe4\xb8\xad\n", 0, 0},
      {10, "123456789\xe4\xb8\xad\x01\x06\x06\x06", "123456789\n\xe4\xb8\xad\n", 0, 3},
      {10, "123456789\xe4\xb8\xad\x02", "123456789\n\xe4\xb8\xad\n", 1, 0},
      // Marks take no column; the cursor steps over a base and its marks at once.
      {10, "e\xcc\x81\xcc\xa3x\x02", "e\xcc\x81\xcc\xa3x\n", 0, 1},
      // Tabs to the next multiple of 8, and no further than the row's end.
      {10, "a\tb", "a       b\n", 0, 9},
      {10, "12345678\tb", "12345678\nb\n", 1, 1},
      {10, "123456789\tb", "123456789\nb\n", 1, 1},
      // Controls as ^X, raw bytes and code points of no width as their code; codes break over rows.
      {20,
       "a\x16\x01\x16\x7f"
       "b",
       "a^A^?b\n", 0, 6},
      {20, std::string("\0\xff\xc2\x85", 4), "\\U+DC00\\U+DCFF\\U+008\n5\n", 1, 1},
      {10,
       "12345\xff"
       "a",
       "12345\\U+DC\nFFa\n", 1, 3},
      {10,
       "12345\xff"
       "a\x02\x02",
       "12345\\U+DC\nFFa\n", 0, 5},
      // A window narrower than a wide character: one placeholder column.
      {1,
       "\xe4\xb8\xad"
       "a\x01",
       "?\na\n", 0, 0},
  };
  for (const auto& c : cases) {
    Session s(c.columns, 5);
    s.Feed(c.keys);
    EXPECT_EQ(RowsFrom(*s.screen, 0), c.rows) << c.keys;
    EXPECT_EQ(s.screen->CursorRow(), c.cursor_row) << c.keys;
    EXPECT_EQ(s.screen->CursorColumn(), c.cursor_column) << c.keys;
  }
}

TEST(LineEditor, EditsOfAWrappedLine) {
  Session s(10, 6);
  s.Feed("first\r");
  NextLine(s.editor);
  s.Feed("0123456789abcdefghijABCDE");  // three rows, each key's echo only
  EXPECT_EQ(s.screen->Text(), "first\n0123456789\nabcdefghij\nABCDE\n");
  s.Feed("\x01xy");  // in front: the rows move on
  EXPECT_EQ(s.screen->Text(), "first\nxy01234567\n89abcdefgh\nijABCDE\n");
  EXPECT_EQ(s.screen->CursorRow(), 1);
  EXPECT_EQ(s.screen->CursorColumn(), 2);
  s.Feed("\x0b");  // the rest goes, and so do its rows
  EXPECT_EQ(s.screen->Text(), "first\nxy\n");
  s.Feed("\x19\x19");  // past the window's last row: the screen scrolls
  EXPECT_EQ(s.screen->Text(), "xy01234567\n89abcdefgh\nijABCDE012\n3456789abc\ndefghijABC\nDE\n");
  EXPECT_EQ(s.screen->CursorRow(), 5);
  EXPECT_EQ(s.screen->CursorColumn(), 2);
  EXPECT_EQ(s.Feed("\r").kind, Fed::kLine);
  EXPECT_EQ(LineText(s.editor), "xy0123456789abcdefghijABCDE0123456789abcdefghijABCDE");
}

TEST(LineEditor, AppendsOnlyWhatIsNew) {
  Session s(10, 4);
  s.Feed("012345678");
  std::string draw;
  FeedKeys(s.editor, "9", draw);
  EXPECT_EQ(draw, "9\r\n");  // the row's end: the cursor goes to the next row
  draw.clear();
  FeedKeys(s.editor, "ab", draw);
  EXPECT_EQ(draw, "ab");
  draw.clear();
  FeedKeys(s.editor, "\xcc\x81", draw);  // a mark for the last character: it is drawn again
  EXPECT_EQ(draw, "\bb\xcc\x81");
}

TEST(LineEditor, ACharacterSplitOverReadsIsDrawnWhole) {
  Session s(10, 4);
  s.Feed("123456789\xc3");  // shown as its code for now, over two rows
  s.Feed("\xa9x");
  s.Feed("e");
  s.Feed("\xcc\x81");
  EXPECT_EQ(s.screen->Text(), "123456789\xc3\xa9\nxe\xcc\x81\n");
  EXPECT_EQ(s.screen->CursorRow(), 1);
  EXPECT_EQ(s.screen->CursorColumn(), 2);
}

TEST(LineEditor, ALineTallerThanTheWindowShowsTheRowsAroundTheCursor) {
  Session s(10, 3);
  std::string line;
  for (int i = 0; i < 45; ++i) line += static_cast<char>('0' + i % 10);
  s.Feed(line);  // rows 0 to 4; the last three are shown
  EXPECT_EQ(s.screen->Text(), "0123456789\n0123456789\n01234\n");
  EXPECT_EQ(s.screen->CursorRow(), 2);
  s.Feed("\x01");
  EXPECT_EQ(s.screen->Text(), "0123456789\n0123456789\n0123456789\n");
  EXPECT_EQ(s.screen->CursorRow(), 0);
  EXPECT_EQ(s.screen->CursorColumn(), 0);
  s.Feed("X");
  EXPECT_EQ(s.screen->Text(), "X012345678\n9012345678\n9012345678\n");
  s.Feed("\x05");
  EXPECT_EQ(s.screen->Text(), "9012345678\n9012345678\n901234\n");
  EXPECT_EQ(s.screen->CursorRow(), 2);
  EXPECT_EQ(s.screen->CursorColumn(), 6);
  s.Feed("\x01\r");  // the answer goes below the line's end
  EXPECT_EQ(s.screen->Text(), "9012345678\n901234\n");
  EXPECT_EQ(s.screen->CursorRow(), 2);
  EXPECT_EQ(s.screen->CursorColumn(), 0);
}

TEST(LineEditor, DrawsForTheNewSizeAfterAResize) {
  Session s(20, 5);
  s.Feed("prompt\r");
  NextLine(s.editor);
  s.Feed("0123456789abcdefghijABCDE\x02\x02");  // two rows, the cursor on the second
  s.Resize(10, 5);  // narrower: up one row (the row where the line starts), then three rows
  EXPECT_EQ(s.screen->Text(), "prompt\n0123456789\nabcdefghij\nABCDE\n");
  EXPECT_EQ(s.screen->CursorRow(), 3);
  EXPECT_EQ(s.screen->CursorColumn(), 3);
  // Wider: the cursor is on the line's first row in the new layout, so up no row (a terminal that
  // rewraps its rows has the line there).
  s.Resize(30, 6);
  EXPECT_EQ(s.screen->Text(), "prompt\n0123456789\nabcdefghij\n0123456789abcdefghijABCDE\n");
  EXPECT_EQ(s.screen->CursorRow(), 3);
  EXPECT_EQ(s.screen->CursorColumn(), 23);
  s.Resize(4, 3);  // a line taller than the window: the rows up to the cursor's
  EXPECT_EQ(RowsFrom(*s.screen, 0), "ghij\nABCD\nE\n");
  EXPECT_EQ(s.screen->CursorRow(), 1);
  EXPECT_EQ(s.screen->CursorColumn(), 3);
  s.Resize(1, 1);
  EXPECT_EQ(s.screen->Text(), "D\n");
  s.Resize(80, 24);
  s.Feed("\r");
  EXPECT_EQ(LineText(s.editor), "0123456789abcdefghijABCDE");
}

TEST(LineEditor, DrawsInTheLargestWindow) {
  Session s(65535, 3);
  std::string draw;
  SetScreenSize(s.editor, ScreenSize{65535, 65535}, draw);
  const std::string line(70000, 'x');
  s.Feed(line);
  EXPECT_EQ(s.screen->Row(0), std::string(65535, 'x'));
  EXPECT_EQ(s.screen->Row(1), std::string(70000 - 65535, 'x'));
  EXPECT_LT(s.drawn.size(), line.size() + 100);
  s.Feed("\x01");
  EXPECT_EQ(s.screen->CursorRow(), 0);
  EXPECT_EQ(s.screen->CursorColumn(), 0);
}

TEST(LineEditor, CtrlLAndDrawAgain) {
  Session s(10, 5);
  s.Feed("answer\r");
  NextLine(s.editor);
  s.Feed("0123456789ab\x02");
  s.Feed("\x0c");
  EXPECT_EQ(s.screen->Text(), "0123456789\nab\n");
  EXPECT_EQ(s.screen->CursorRow(), 1);
  EXPECT_EQ(s.screen->CursorColumn(), 1);
  s.screen->Feed("\r\ngarbage\r\nmore");  // what another program left
  std::string draw;
  DrawAgain(s.editor, draw);
  s.screen->Feed(draw);
  EXPECT_EQ(s.screen->Text(), "0123456789\nab\ngarbage\n0123456789\nab\n");
  EXPECT_EQ(s.screen->CursorRow(), 4);
  EXPECT_EQ(s.screen->CursorColumn(), 1);
}

// Enters lines, for the history.
void EnterAll(Session& s, std::initializer_list<const char*> lines) {
  for (const char* line : lines) s.Enter(line);
}

TEST(LineEditor, HistoryWalkKeepsTheLineTyped) {
  const struct {
    std::string keys;
    std::string line;
    bool bell;
  } cases[] = {
      {"typed\x1b[A", "+8|", false},
      {"typed\x1b[A\x1b[A\x1b[A", "4|", false},
      {"typed\x1b[A\x1b[A\x1b[A\x1b[A", "4|", true},
      {"typed\x02\x1b[A\x1b[B", "type|d", false},
      {"typed\x1b[B", "typed|", true},
      {"typed\x10\x10\x0e", "+8|", false},
      {"typed\x1b[A\x7f\x7f\x1b[A\x1b[B", "+8|", false},  // a change of a line shown is lost
      {"\x1b[A\x7f\x7fxy\r", "", false},
  };
  for (const auto& c : cases) {
    Session s(40, 10);
    EnterAll(s, {"4", "*2", "+8"});
    const Fed fed = s.FeedAll(c.keys);
    if (fed.kind == Fed::kLine) {
      EXPECT_EQ(LineText(s.editor), "xy");
      continue;
    }
    EXPECT_EQ(Marked(s.editor), c.line) << c.keys;
    EXPECT_EQ(s.screen->Bells() > 0, c.bell) << c.keys;
  }
}

TEST(LineEditor, HistoryKeepsWhatTheRulesLetIn) {
  Session s(40, 10);
  EnterAll(s, {"4", "4", "  ", "", "+8"});
  s.Enter(std::string(2049, '1'));
  s.Enter(std::string(2048, '2'));
  s.Feed("\x1b[A");
  EXPECT_EQ(s.editor.line, std::string(2048, '2'));
  s.Feed("\x1b[A\x1b[A\x1b[A");
  EXPECT_EQ(s.editor.line, "4");
  EXPECT_EQ(s.screen->Bells(), 1);
  EXPECT_EQ(s.editor.history.lines.size(), 3u);
}

TEST(LineEditor, CtrlRFindsTextAsTyped) {
  const struct {
    std::string keys;
    std::string line;    // with the cursor
    std::string status;  // the row below the line
    bool bell;
  } cases[] = {
      {"\x12"
       "8",
       "+|8 i30", "bck:8", false},
      {"\x12"
       "i3",
       "+8 |i30", "bck:i3", false},
      {"\x12"
       "4",
       "|4.", "bck:4", false},
      {"\x12"
       "4.",
       "|4.", "bck:4.", false},
      {"\x12"
       ".",
       "4|.", "bck:.", false},  // no patterns: "." is a dot
      {"\x12"
       "*",
       "+8 i30|**2", "bck:*", false},
      {"\x12"
       "8\x12",
       "+|8 i30**2", "bck:8", false},  // Ctrl-R again: an older line
      {"\x12"
       "8\x12\x12",
       "+|8", "bck:8", false},
      {"\x12"
       "8\x12\x12\x12",
       "+|8", "bck?8", true},  // no older one
      {"\x12"
       "8x",
       "+|8 i30", "bck?8x", true},
      {"\x12"
       "8x\x7f",
       "+|8 i30", "bck:8", true},  // Backspace: back one character
      {"\x12"
       "+\x17",
       "|+8 i30", "bck:+8", false},  // Ctrl-W: the rest of the word
      {"\x12"
       "I",
       "|", "bck?I", true},  // case counts
  };
  for (const auto& c : cases) {
    Session s(40, 10);
    EnterAll(s, {"+8", "4.", "+8 i30**2", "+8 i30"});
    s.Feed(c.keys);
    EXPECT_EQ(Marked(s.editor), c.line) << c.keys;
    EXPECT_EQ(s.screen->Row(5), c.status) << c.keys;
    EXPECT_EQ(s.screen->Bells() > 0, c.bell) << c.keys;
    EXPECT_EQ(s.screen->CursorRow(), 4);
  }
}

TEST(LineEditor, CtrlROnALineLongerThanTheHistoryKeeps) {
  Session s(40, 10);
  EnterAll(s, {"4", "+8"});
  s.Feed(std::string(3000, '1') +
         "\x12"
         "+");
  EXPECT_EQ(Marked(s.editor), "|+8");
  EXPECT_EQ(s.screen->Bells(), 0);
  s.Feed("\x07");
  EXPECT_EQ(s.editor.line, std::string(3000, '1'));
}

TEST(LineEditor, KeysThatEndTheSearch) {
  const struct {
    std::string keys;
    std::string line;  // with the cursor, or the line answered
    bool answered;
  } cases[] = {
      {"ty\x02pe\x12"
       "8\r",
       "+8 i30", true},
      {"ty\x02pe\x12"
       "8\x1b",
       "+|8 i30", false},
      {"ty\x02pe\x12"
       "8\x07",
       "tpe|y", false},  // Ctrl-G: the line and cursor as before
      {"ty\x02pe\x12"
       "8x\x07",
       "tpe|y", false},  // also after a failed search
      {"ty\x02pe\x12"
       "zz\x07",
       "tpe|y", false},
      {"ty\x02pe\x12\x07", "tpe|y", false},
      {"ty\x02pe\x12"
       "8\x01",
       "|+8 i30", false},  // any other key, then its own work
      {"ty\x02pe\x12"
       "8\x1b[B",
       "+|8 i30", false},  // Down: the line found stays
      {"ty\x02pe\x12"
       "8\x1b"
       "f",
       "+8| i30", false},
      {"ty\x02pe\x12"
       "8\x1b",
       "+|8 i30", false},
  };
  for (const auto& c : cases) {
    Session s(40, 10);
    EnterAll(s, {"4", "+8 i30"});
    const Fed fed = s.Feed(c.keys);
    EXPECT_EQ(fed.kind == Fed::kLine, c.answered) << c.keys;
    EXPECT_EQ(c.answered ? std::string(LineText(s.editor)) : Marked(s.editor), c.line) << c.keys;
    EXPECT_EQ(s.screen->Row(3), "") << c.keys;  // the search row is gone
  }
  // The line found is the line typed now: Down keeps it and rings the bell, Up shows the newest.
  Session s(40, 10);
  EnterAll(s, {"4", "+8 i30"});
  s.Feed(
      "ty\x02pe\x12"
      "8\x1b");
  s.Feed("\x1b[B");
  EXPECT_EQ(Marked(s.editor), "+|8 i30");
  EXPECT_EQ(s.screen->Bells(), 1);
  s.Feed("\x1b[A");
  EXPECT_EQ(Marked(s.editor), "+8 i30|");
  s.Feed("\x1b[B");
  EXPECT_EQ(Marked(s.editor), "+|8 i30");
}

TEST(LineEditor, DrawsTheSearchAndWhatCtrlGGivesBack) {
  Session s(10, 4);
  EnterAll(s, {"0123456789ab", "+8"});
  s.screen = std::make_unique<TerminalScreen>(4, 10);  // a clean screen
  s.Feed("xyz\x02\x02");
  s.Feed(
      "\x12"
      "9a");  // the line found wraps; the search row comes below its end
  EXPECT_EQ(s.screen->Text(), "0123456789\nab\nbck:9a\n");
  EXPECT_EQ(s.screen->CursorRow(), 0);
  EXPECT_EQ(s.screen->CursorColumn(), 9);
  s.Feed("q");  // no line holds it: the bell, and bck?
  EXPECT_EQ(s.screen->Text(), "0123456789\nab\nbck?9aq\n");
  EXPECT_EQ(s.screen->Bells(), 1);
  s.Feed("\x07");  // the line and the cursor as they were, the rows of the search gone
  EXPECT_EQ(s.screen->Text(), "xyz\n");
  EXPECT_EQ(s.screen->CursorRow(), 0);
  EXPECT_EQ(s.screen->CursorColumn(), 1);
  EXPECT_EQ(Marked(s.editor), "x|yz");
  s.Feed(
      "\x12"
      "+");
  EXPECT_EQ(s.screen->Text(), "+8\nbck:+\n");
  s.Feed("\x1b");  // Esc: the line found, to edit
  s.Feed("\x05!");
  EXPECT_EQ(s.screen->Text(), "+8!\n");
  EXPECT_EQ(s.screen->CursorColumn(), 3);
}

TEST(LineEditor, ASearchRowAsWideAsTheWindowOnItsLastRow) {
  Session s(8, 2);
  s.Enter("abcd");
  s.screen = std::make_unique<TerminalScreen>(2, 8);
  s.Feed(
      "\x12"
      "abcd");
  EXPECT_EQ(s.screen->Text(), "abcd\nbck:abcd\n");
  s.Feed("\x12");  // drawn again in full, not erased
  EXPECT_EQ(s.screen->Text(), "abcd\nbck?abcd\n");
  EXPECT_EQ(s.screen->CursorRow(), 0);
  EXPECT_EQ(s.screen->CursorColumn(), 0);
}

TEST(LineEditor, ACostlySearchStepHandsBackBeforeTheNextKey) {
  LineEditor editor;
  std::string draw;
  for (int i = 0; i < 1000; ++i) {
    FeedKeys(editor, std::string(2000, 'a') + std::to_string(i) + "\r", draw);
    NextLine(editor);
  }
  draw.clear();
  const std::string keys =
      "\x12"
      "b\x12\x12\x12";
  std::size_t calls = 0;
  for (std::string_view rest = keys; !rest.empty(); ++calls) {
    const Fed fed = FeedKeys(editor, rest, draw);
    EXPECT_EQ(fed.kind, Fed::kMore);
    rest.remove_prefix(fed.taken);
  }
  EXPECT_GT(calls, 1u);
  EXPECT_EQ(editor.search.text, "b");
  EXPECT_TRUE(editor.search.failed);
}

TEST(LineEditor, EditsInTheMiddleOfALongLineHandBackInTime) {
  LineEditor editor;
  std::string draw;
  FeedKeys(editor, std::string(std::size_t{8} << 20, 'x') + "\x01", draw);
  std::string keys;
  for (int i = 0; i < 1000; ++i) keys += "a\x02";  // each moves the whole line on
  const Fed fed = FeedKeys(editor, keys, draw);
  EXPECT_EQ(fed.kind, Fed::kMore);
  EXPECT_LT(fed.taken, keys.size());
  EXPECT_GT(fed.taken, 0u);
  EXPECT_EQ(editor.line.substr(0, fed.taken / 2), std::string(fed.taken / 2, 'a'));
}

TEST(LineEditor, ALineBeyondTheCapIsHandedOnInParts) {
  Session s(10, 5);
  s.editor.line_cap = 16;
  Fed fed = s.Feed("0123456789abcdefghij\r");
  EXPECT_EQ(fed.kind, Fed::kPart);
  EXPECT_EQ(fed.taken, 16u);
  EXPECT_EQ(LineText(s.editor), "0123456789abcdef");
  NextLine(s.editor);
  fed = s.Feed("ghij\r");
  EXPECT_EQ(fed.kind, Fed::kLine);
  EXPECT_EQ(LineText(s.editor), "ghij");
  NextLine(s.editor);
  EXPECT_EQ(s.screen->Text(), "0123456789\nabcdef\nghij\n");
  EXPECT_TRUE(s.editor.history.lines.empty());
}

TEST(LineEditor, ALongLineGivesItsMemoryBack) {
  LineEditor editor;
  std::string draw;
  FeedKeys(editor, std::string(std::size_t{4} << 20, 'x') + "\r", draw);
  NextLine(editor);
  EXPECT_LT(editor.line.capacity(), std::size_t{1} << 20);
}

}  // namespace
}  // namespace quavix
