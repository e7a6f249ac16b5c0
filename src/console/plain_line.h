// The line editing of plain reading at a person's terminal, where the program reads key by key and
// edits as the terminal's own line mode would, and no more: the erase key takes the last
// character off the line and the screen, the kill key the line, the word-erase key the last word,
// and the end-of-file key at the start of a line ends the input (elsewhere it does nothing). The
// echo, where there is one, holds only backspaces, blanks and the line's own bytes, a control
// byte shown as ^X, and a line end as a line feed, which the terminal shows as it shows the
// program's own. CR, LF and CR LF each end one line. The line is held up to a cap: beyond it,
// its head is handed on without a line end and the rest comes as it is typed, so that a line of
// any length arrives whole in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quavix {

// A key that the terminal has not set.
inline constexpr int kNoKey = -1;

// The editing keys of the terminal as found, each a byte or kNoKey.
struct PlainKeys {
  int erase = kNoKey;
  int kill = kNoKey;
  int word_erase = kNoKey;
  int end = kNoKey;
};

// The most of a line held for editing before its head is handed on.
inline constexpr std::size_t kPlainLineCap = std::size_t{64} * 1024;

struct PlainLine {
  PlainKeys keys;
  bool echo = true;
  std::size_t cap = kPlainLineCap;
  // The line typed since its start or since its head was handed on, and the column of the screen
  // where that text begins and ends (columns counted from the start of the line).
  std::string text;
  std::size_t text_column = 0;
  std::size_t column = 0;
  // For each tab in `text`, the column before it: a tab is as wide as the way to the next stop.
  std::vector<std::size_t> tab_columns;
  bool cut = false;       // the line's head is handed on already
  bool after_cr = false;  // the last line ended at a CR, so a LF right after it is dropped
};

struct PlainFed {
  std::size_t taken = 0;  // bytes of the input consumed
  enum Kind : std::uint8_t {
    kMore,  // all taken
    kLine,  // a line ended: `text` holds it (or its rest, after a cut), without the line end
    kPart,  // the line reached the cap: `text` holds its head, handed on without a line end
    kEnd,   // the end-of-file key at the start of a line: the end of input
  } kind = kMore;
};

// Takes keys as typed, and appends to `echo` what shows them (nothing without echo). Stops after a
// line end, a cut or the end of input.
PlainFed FeedPlainKeys(PlainLine& line, std::string_view keys, std::string& echo);

// After kLine or kPart, once the text is handed on: goes on with the next line, or with the rest
// of the line cut.
void NextPlainLine(PlainLine& line, PlainFed::Kind kind);

}  // namespace quavix
