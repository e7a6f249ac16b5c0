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

#include "split_in_reads.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "fuzz_line_splitter: %s\n", what);
  std::abort();
}

using quavix::test_support::IsLineEnd;

// The lines of the stream, read byte by byte without TakeLinePart.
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

  const std::size_t whole[] = {stream.size()};
  for (const bool ctrl_z : {false, true}) {
    const std::vector<std::string> expected = SimpleSplit(stream, ctrl_z);
    const quavix::SplitLines in_reads = quavix::SplitInReads(stream, sizes, ctrl_z);
    if (in_reads.fault != nullptr) Fail(in_reads.fault);
    if (in_reads.lines != expected) {
      Fail(ctrl_z ? "reads of the given sizes give other lines (Ctrl-Z ends lines)"
                  : "reads of the given sizes give other lines");
    }
    const quavix::SplitLines at_once = quavix::SplitInReads(stream, whole, ctrl_z);
    if (at_once.fault != nullptr) Fail(at_once.fault);
    if (at_once.lines != expected) Fail("one read of the whole stream gives other lines");
  }
  return 0;
}
