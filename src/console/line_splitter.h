// Splitting a stream of input bytes into lines, independent of where the reads fall.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quavix {

// What one pass over a chunk of input finds up to its first line end.
struct TLineScan {
  std::size_t length = 0;  // the bytes before the line end; all of the chunk when it has none
  bool ended = false;      // whether a line end follows them
  bool has_blank = false;  // whether they hold a space or a tab
  bool has_cr = false;     // whether they hold a carriage return
};

// Scans `chunk` up to its first line end: a line feed and, where `ctrl_z_ends_line` is set, also
// the character 26 (Ctrl-Z).
TLineScan ScanLine(std::string_view chunk, bool ctrl_z_ends_line);

// Appends the bytes of `chunk` up to its first line end to `line`, dropping carriage returns, and
// returns how many bytes of `chunk` that used, the line end included. Returns npos when `chunk`
// holds no line end: then all of it was appended and the line goes on in the next chunk. Line ends
// are those of ScanLine.
std::size_t TakeLinePart(std::string_view chunk, bool ctrl_z_ends_line, std::string& line);

}  // namespace quavix
