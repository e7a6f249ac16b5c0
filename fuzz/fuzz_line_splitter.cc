// The lines of a byte stream must not depend on where the reads fall. The first byte tells how
// many of the next bytes are read sizes (0 to 255, used in turn; none means reads of one byte);
// the rest is the stream, split with and without the Ctrl-Z rule.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/line_marks.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_line_splitter: %s\n", what);
  std::abort();
}

bool IsLineEnd(char ch, bool ctrl_z) { return ch == '\n' || (ctrl_z && ch == '\x1a'); }

// The lines as the console reads them from reads of the given sizes.
std::vector<std::string> SplitInReads(std::string_view stream,
                                      const std::vector<std::size_t>& sizes, bool ctrl_z) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // bytes of a line without its end have been taken
  std::size_t read = 0;
  while (!stream.empty()) {
    const std::size_t size = sizes.empty() ? 1 : sizes[read];
    read = sizes.empty() ? 0 : (read + 1) % sizes.size();
    std::string_view chunk = stream.substr(0, size);
    stream.remove_prefix(chunk.size());
    if (chunk.empty() && quavix::TakeLinePart(chunk, ctrl_z, line) != std::string_view::npos) {
      Fail("an empty read ends a line");
    }
    while (!chunk.empty()) {
      open = true;
      const std::size_t used = quavix::TakeLinePart(chunk, ctrl_z, line);
      if (used == std::string_view::npos) break;
      if (used == 0 || used > chunk.size() || !IsLineEnd(chunk[used - 1], ctrl_z)) {
        Fail("TakeLinePart reports a count that does not end at a line end");
      }
      lines.push_back(line);
      line.clear();
      open = false;
      chunk.remove_prefix(used);
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

// The same lines, read byte by byte without TakeLinePart.
std::vector<std::string> SimpleSplit(std::string_view stream, bool ctrl_z) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (const char ch : stream) {
    if (IsLineEnd(ch, ctrl_z)) {
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    open = true;
    if (ch != '\r') line += ch;
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input.empty()) return 0;
  const std::size_t size_count =
      std::min<std::size_t>(static_cast<unsigned char>(input[0]) % 16, input.size() - 1);
  std::vector<std::size_t> sizes;
  for (const char ch : input.substr(1, size_count)) sizes.push_back(static_cast<unsigned char>(ch));
  // Empty reads only, and the stream would never end.
  if (std::all_of(sizes.begin(), sizes.end(), [](std::size_t n) { return n == 0; })) sizes.clear();
  const std::string_view stream = input.substr(1 + size_count);

  for (const bool ctrl_z : {false, true}) {
    const std::vector<std::string> expected = SimpleSplit(stream, ctrl_z);
    if (SplitInReads(stream, sizes, ctrl_z) != expected) {
      Fail(ctrl_z ? "reads of the given sizes give other lines (Ctrl-Z ends lines)"
                  : "reads of the given sizes give other lines");
    }
    if (SplitInReads(stream, {stream.size()}, ctrl_z) != expected) {
      Fail("one read of the whole stream gives other lines");
    }
  }
  return 0;
}
