/*
 * Checks that TakeLinePart yields the same lines wherever the input is cut. Lines plays the
 * caller: it feeds chunks, lets one string gather a line across them and drops what each call used
 * up.
 */
#include "console/line_splitter.h"

#include <gtest/gtest.h>

#include <vector>

namespace quavix {
namespace {

// Splits `input` in chunks of `chunk_size` bytes, as successive reads would deliver it, and
// collects the lines; a last line without a line end counts if it holds any byte.
std::vector<std::string> Lines(std::string_view input, std::size_t chunk_size, bool ctrl_z) {
  std::vector<std::string> lines;
  std::string line;
  // Set by any byte since the last line end, not by text in the line: a lone \r leaves the line
  // empty, yet it counts.
  bool open = false;
  for (std::size_t at = 0; at < input.size(); at += chunk_size) {
    std::string_view chunk = input.substr(at, chunk_size);
    while (!chunk.empty()) {
      open = true;
      const std::size_t used = TakeLinePart(chunk, ctrl_z, line);
      // No line end in this chunk: the line keeps its part and the next chunk goes on with it.
      if (used == std::string_view::npos) break;
      lines.push_back(line);
      line.clear();
      open = false;
      chunk.remove_prefix(used);
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

constexpr std::size_t kChunkSizes[] = {1, 2, 3, 1024};

struct Case {
  std::string input;
  bool ctrl_z;
  std::vector<std::string> lines;
};

TEST(TakeLinePart, SplitsLinesWhereverTheReadsFall) {
  // The literals with \x1a are split because the hex escape would take the 8 as a further digit;
  // the length 6 keeps the zero byte from ending the string.
  const Case cases[] = {
      {"", false, {}},
      {"\n", false, {""}},
      {"4\n+8.\n", false, {"4", "+8."}},
      {"4\n+8.", false, {"4", "+8."}},
      {"4\r\n\r\n", false, {"4", ""}},
      {"\r4\r.\r\n", false, {"4."}},
      {"\r", false, {""}},
      {"a\n\nb\n", false, {"a", "", "b"}},
      {std::string("4\0x\n\xff\n", 6), false, {std::string("4\0x", 3), "\xff"}},
      {"4\x1a"
       "8\n",
       false,
       {"4\x1a"
        "8"}},
      {"4\x1a"
       "8\n",
       true,
       {"4", "8"}},
      {"4\x1a\n", true, {"4", ""}},
      {"\x1a", true, {""}},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk_size : kChunkSizes) {
      EXPECT_EQ(Lines(c.input, chunk_size, c.ctrl_z), c.lines)
          << testing::PrintToString(c.input) << " in chunks of " << chunk_size;
    }
  }
}

}  // namespace
}  // namespace quavix
