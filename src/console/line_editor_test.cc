#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_screen.h"

namespace quavix {
namespace {

using testing::TerminalScreen;

// An editor drawing onto a terminal emulator's screen of its size.
struct Session {
  explicit Session(int columns = 80, int rows = 24) : screen(rows, columns) {
    std::string draw;
    SetScreenSize(editor, ScreenSize{columns, rows}, draw);
    screen.Feed(draw);
  }
  Fed Feed(std::string_view keys) {
    std::string draw;
    const Fed fed = FeedKeys(editor, keys, draw);
    screen.Feed(draw);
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
  void Resize(int columns, int rows) {
    screen.Resize(rows, columns);
    std::string draw;
    SetScreenSize(editor, ScreenSize{columns, rows}, draw);
    screen.Feed(draw);
  }
  // Enters a line and starts the next.
  void Enter(std::string_view line) {
    const Fed fed = FeedAll(std::string(line) + "\r");
    ASSERT_EQ(fed.kind, Fed::kLine);
    NextLine(editor);
  }

  LineEditor editor;
  TerminalScreen screen;
  std::string drawn;
};

TEST(LineEditor, FirstKeys) {
  const struct {
    std::vector<std::string> reads;
    std::string line;
    std::size_t cursor;
  } cases[] = {
      {{"abc"}, "abc", 3},
      {{"abc\x7f"}, "ab", 2},
      {{"abc\x08\x08"}, "a", 1},
      {{"\x7f"}, "", 0},
      {{"ab\x1b[Dx"}, "axb", 2},
      {{"ab\x1b[D\x1b[D\x1b[D\x1b[Cx"}, "axb", 2},
      {{"a\xc3\xa9", "\x1b[D\x7f"}, "\xc3\xa9", 0},
      {{"e\xcc\x81x\x1b[D\x1b[D\x7f"}, "e\xcc\x81x", 0},  // a base and its mark as one
      {{"\xc3", "\xa9\x1b[D"}, "\xc3\xa9", 0},            // a character split over two reads
  };
  for (const auto& c : cases) {
    Session s;
    for (const auto& read : c.reads) EXPECT_EQ(s.FeedAll(read).kind, Fed::kMore);
    EXPECT_EQ(s.editor.line, c.line) << ::testing::PrintToString(c.reads);
    EXPECT_EQ(s.editor.cursor, c.cursor) << ::testing::PrintToString(c.reads);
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
  EXPECT_EQ(s.screen.Text(), "4\n+8\n*2\n");
  EXPECT_EQ(s.screen.CursorRow(), 4);
  EXPECT_EQ(s.screen.CursorColumn(), 0);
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
  EXPECT_EQ(s.screen.Text(), "0123456789\nabc\n");
  EXPECT_EQ(s.screen.CursorRow(), 1);
  EXPECT_EQ(s.screen.CursorColumn(), 3);
  s.Feed("defghij");  // fills the second row: the cursor goes to the third
  EXPECT_EQ(s.screen.Text(), "0123456789\nabcdefghij\n");
  EXPECT_EQ(s.screen.CursorRow(), 2);
  EXPECT_EQ(s.screen.CursorColumn(), 0);
  s.Feed("\x1b[D\x1b[D\x1b[DXY");  // inserted in the middle: the rest moves on
  EXPECT_EQ(s.screen.Text(), "0123456789\nabcdefgXYh\nij\n");
  EXPECT_EQ(s.screen.CursorRow(), 1);
  EXPECT_EQ(s.screen.CursorColumn(), 9);
  s.Feed("\x7f\x7f\x7f");
  EXPECT_EQ(s.screen.Text(), "0123456789\nabcdefhij\n");
  EXPECT_EQ(s.screen.CursorRow(), 1);
  EXPECT_EQ(s.screen.CursorColumn(), 6);
  EXPECT_EQ(s.Feed("\r").kind, Fed::kLine);
  EXPECT_EQ(s.screen.CursorRow(), 2);
  EXPECT_EQ(s.screen.CursorColumn(), 0);
}

}  // namespace
}  // namespace quavix
