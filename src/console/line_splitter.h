// Splitting a stream of input bytes into lines, independent of where the reads fall.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quavix {

// Appends the bytes of `chunk` up to its first line end to `line`, dropping carriage returns, and
// returns how many bytes of `chunk` that used, the line end included. Returns npos when `chunk`
// holds no line end: then all of it was appended and the line goes on in the next chunk. A line
// ends at a line feed and, where `ctrl_z_ends_line` is set, also at the character 26 (Ctrl-Z).
std::size_t TakeLinePart(std::string_view chunk, bool ctrl_z_ends_line, std::string& line);

}  // namespace quavix
