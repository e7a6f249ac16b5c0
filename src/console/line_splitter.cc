#include "console/line_splitter.h"

#include <algorithm>

namespace quavix {

std::size_t TakeLinePart(std::string_view chunk, bool ctrl_z_ends_line, std::string& line) {
  std::size_t end = chunk.find('\n');
  if (ctrl_z_ends_line) end = std::min(end, chunk.find('\x1a'));
  const std::string_view part = chunk.substr(0, end);

  if (part.find('\r') == std::string_view::npos) {
    line.append(part);
  } else {
    std::copy_if(part.begin(), part.end(), std::back_inserter(line),
                 [](char ch) { return ch != '\r'; });
  }
  return end == std::string_view::npos ? end : end + 1;
}

}  // namespace quavix
