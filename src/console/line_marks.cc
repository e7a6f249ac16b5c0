/*
 * Splits input into lines one byte at a time, with ScanLine finding the line end and TakeLinePart
 * copying what precedes it.
 */
#include "console/line_marks.h"

#include <algorithm>

namespace quavix {

LineScan ScanLine(std::string_view chunk, bool ctrl_z_ends_line) {
  LineScan scan;
  for (const char ch : chunk) {
    if (ch == '\n' || (ch == '\x1a' && ctrl_z_ends_line)) {
      scan.ended = true;
      return scan;
    }
    // Carriage returns count too, so the length is an offset into the chunk.
    ++scan.length;
    scan.has_cr |= ch == '\r';
  }
  return scan;
}

std::size_t TakeLinePart(std::string_view chunk, bool ctrl_z_ends_line, std::string& line) {
  const LineScan scan = ScanLine(chunk, ctrl_z_ends_line);
  const std::string_view part = chunk.substr(0, scan.length);
  if (scan.has_cr) {
    std::copy_if(part.begin(), part.end(), std::back_inserter(line),
                 [](char ch) { return ch != '\r'; });
  } else {
    line.append(part);
  }
  // For "4\r\n8" this appends "4" and returns 3, stepping over the line end.
  return scan.ended ? scan.length + 1 : std::string_view::npos;
}

}  // namespace quavix
