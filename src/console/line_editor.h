// The line editor's core: keys in, the line and the bytes that draw it out. Pure: no system
// call, no locale, no terminal database. It sends only CR, LF, BS, BEL, CSI n A/B/C/D, CSI K,
// CSI J, and CSI H with CSI 2J for Ctrl-L; text is UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/edit_history.h"
#include "console/key_decoder.h"
#include "console/line_layout.h"

namespace quavix {

struct ScreenSize {
  int columns = 80;  // as the terminal tells, each >= 1
  int rows = 24;
};

// A line is not held whole beyond this many bytes: its head is handed on (Fed::kPart).
inline constexpr std::size_t kLineCap = std::size_t{16} << 20;

// What is on the screen: the rows of the line's layout shown, and where the terminal's cursor is.
struct DrawnLine {
  ScreenSize size;
  bool size_told = false;
  Pos cursor;               // the terminal's; column == size.columns right after a full row
  std::int64_t top = 0;     // the first row of the layout on the screen
  std::int64_t bottom = 0;  // the last (the search row counts as the row after the line's end)
  bool status = false;      // the search row is shown
  // The layout as drawn, for appending to it: the end of the line, and its last characters.
  Pos end;
  std::size_t laid_bytes = 0;
  struct Tail {
    std::size_t at = 0;
    Pos pos;
    CharInfo info;
  };
  static constexpr int kTail = 4;
  Tail tail[kTail];
  int tail_count = 0;
};

struct LineSearch {
  bool on = false;
  bool found = false;   // `match` holds the line shown
  bool failed = false;  // no line holds the text
  std::string text;
  HistoryMatch match;
  std::string saved_line;  // the line and cursor before Ctrl-R, for Ctrl-G
  std::size_t saved_cursor = 0;
  std::vector<std::size_t> table;
};

struct LineEditor {
  std::string line;
  std::size_t cursor = 0;  // a byte of `line` where a character starts, or its size
  std::size_t mark = 0;
  std::string kill;  // the text Ctrl-Y puts back
  EditHistory history;
  std::size_t shown = 0;  // the history line shown; history.lines.size() for the line typed
  bool walked = false;    // `typed` holds the line typed, while Up shows another
  std::string typed;
  std::size_t typed_cursor = 0;
  LineSearch search;
  KeyDecoder decoder;
  bool alt_next = false;  // the Esc key came: the next key is Alt and it
  bool ctrl_x = false;    // Ctrl-X came: Ctrl-X swaps cursor and mark, any other key rings
  bool counting = false;  // Alt and digits gave `count`
  std::uint32_t count = 0;
  std::size_t line_cap = kLineCap;
  bool continued = false;    // the line goes on from a head handed on
  bool handed_part = false;  // the last call handed on a head (kPart), not a line
  DrawnLine drawn;
  // Since the last drawing:
  std::size_t changed_from = 0;  // the first byte of `line` that may have changed
  bool changed = false;
  bool status_changed = false;
  bool clear_screen = false;
  bool bell = false;
  std::size_t search_work = 0;  // bytes searched in this call
  std::size_t edit_work = 0;    // bytes of the line moved by edits in this call
};

struct Fed {
  std::size_t taken = 0;  // bytes of the input consumed
  enum Kind : std::uint8_t {
    kMore,  // all taken, or stopped early after costly work (a search step, or edits that moved
            // much of a long line) so that the caller may look for a request to end; call again
            // with the rest
    kLine,  // a line ended (Enter); LineText gives it
    kPart,  // the line grew past the cap; LineText gives its head, handed on without line end
    kEnd,   // Ctrl-D on an empty line: the end of input
  } kind = kMore;
};

// The window's size; the first call draws nothing, later ones draw the line again for the size.
void SetScreenSize(LineEditor& editor, ScreenSize size, std::string& draw);
// Takes keys as the terminal sent them (all of `keys` is taken to be what one read gave, for the
// Esc rule) and appends to `draw` the bytes that bring the screen up to date.
Fed FeedKeys(LineEditor& editor, std::string_view keys, std::string& draw);
// After kLine or kPart: the bytes of the line (kLine: without the line end), valid until the next
// call; NextLine then starts the next line (kLine: enters it in the history).
std::string_view LineText(const LineEditor& editor);
void NextLine(LineEditor& editor);
// Draws the line anew from the start of the cursor's row (after Ctrl-Z and fg, when the screen may
// show anything): CR, erase below, the line.
void DrawAgain(LineEditor& editor, std::string& draw);

}  // namespace quavix
