#include "console/line_splitter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quavix {
namespace {

// Every byte that the scan must look at, the line end, blanks and carriage returns, is a control
// character or the space, code 32 or less; other bytes are passed over 8 at a time.
constexpr unsigned char kLastSpecial = ' ';
static_assert('\n' <= kLastSpecial && '\x1a' <= kLastSpecial && '\r' <= kLastSpecial &&
              '\t' <= kLastSpecial);

constexpr std::uint64_t kEveryByte = 0x0101'0101'0101'0101u;

// The 8 bytes at `bytes`, the first of them in the lowest bits.
std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFF);
    word = swapped;
  }
  return word;
}

// The place of the first byte of the word that is kLastSpecial or less, or 8. The subtraction
// sets the top bit of each such byte; a borrow can also mark a later byte, never an earlier one,
// so the first mark is exact.
std::size_t FirstSpecial(std::uint64_t word) {
  const std::uint64_t marks = (word - kEveryByte * (kLastSpecial + 1u)) & ~word & (kEveryByte << 7);
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

}  // namespace

TLineScan ScanLine(std::string_view chunk, bool ctrl_z_ends_line) {
  TLineScan scan;
  const char* const bytes = chunk.data();
  const std::size_t size = chunk.size();
  std::size_t at = 0;
  while (true) {
    if (size - at >= 8) {
      const std::size_t first = FirstSpecial(LoadWord(bytes + at));
      at += first;
      if (first == 8) continue;
    } else {
      while (at<size&& static_cast<unsigned char>(bytes[at])> kLastSpecial) ++at;
      if (at == size) {
        scan.length = size;
        return scan;
      }
    }
    const char ch = bytes[at];
    if (ch == '\n' || (ch == '\x1a' && ctrl_z_ends_line)) {
      scan.length = at;
      scan.ended = true;
      return scan;
    }
    scan.has_blank |= ch == ' ' || ch == '\t';
    scan.has_cr |= ch == '\r';
    ++at;
  }
}

std::size_t TakeLinePart(std::string_view chunk, bool ctrl_z_ends_line, std::string& line) {
  const TLineScan scan = ScanLine(chunk, ctrl_z_ends_line);
  const std::string_view part = chunk.substr(0, scan.length);
  if (scan.has_cr) {
    std::copy_if(part.begin(), part.end(), std::back_inserter(line),
                 [](char ch) { return ch != '\r'; });
  } else {
    line.append(part);
  }
  return scan.ended ? scan.length + 1 : std::string_view::npos;
}

}  // namespace quavix
