// The marks of line ends, blanks and carriage returns in a stretch of input bytes, found many bytes
// at a time, and the byte-by-byte splitting into lines of what the marks cannot hand out, which
// does not depend on where the reads fall.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quavix {

// The bytes that MarkLineBytes marks at once.
inline constexpr std::size_t kLineMarksWidth = 64;

// What one pass over a chunk of input finds up to its first line end.
struct LineScan {
  std::size_t length = 0;  // the bytes before the line end; all of the chunk when it has none
  bool ended = false;      // whether a line end follows them
  bool has_cr = false;     // whether they hold a carriage return
};

// The bytes of a stretch of input that line input looks at, bit i for byte i: the line ends, and
// the blanks and carriage returns that a line must not hold to be handed out where it stands.
struct LineMarks {
  std::uint64_t line_ends = 0;  // line feeds and, where it ends a line, the character 26 (Ctrl-Z)
  std::uint64_t blanks_and_crs = 0;  // spaces, tabs and carriage returns
  std::uint64_t crs = 0;             // carriage returns

  // Only the marks of the first `size` bytes.
  void KeepFirst(std::size_t size) {
    const std::uint64_t kept = size < 64 ? (std::uint64_t{1} << size) - 1 : ~std::uint64_t{0};
    line_ends &= kept;
    blanks_and_crs &= kept;
    crs &= kept;
  }
};

namespace line_scan {

constexpr std::uint64_t kEveryByte = 0x0101'0101'0101'0101u;

// The 8 bytes at `bytes`, the first of them in the lowest bits.
inline std::uint64_t LoadBytesLowFirst(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFF);
    word = swapped;
  }
  return word;
}

// Bit i set for each byte i of the word that equals `ch`. A byte of `word ^ ch` is 0 exactly when
// adding 0x7F to its low 7 bits leaves its top bit clear and that bit was clear; the sums never
// carry into the next byte.
inline std::uint64_t BytesEqual(std::uint64_t word, char ch) {
  constexpr std::uint64_t kLow7 = kEveryByte * 0x7F;
  const std::uint64_t x = word ^ (kEveryByte * static_cast<unsigned char>(ch));
  const std::uint64_t zero_tops = ~(((x & kLow7) + kLow7) | x) & (kEveryByte << 7);
  // Bit 8i moves to bit 56 + i; no two bits of the product meet, so none carries.
  return ((zero_tops >> 7) * 0x0102'0408'1020'4080u) >> 56;
}

// MarkLineBytes 8 bytes at a time, on any machine.
inline LineMarks MarkLineBytesOfWords(const char* bytes, bool ctrl_z_ends_line) {
  LineMarks marks;
  for (std::size_t i = 0; i < kLineMarksWidth / 8; ++i) {
    const std::uint64_t word = LoadBytesLowFirst(bytes + 8 * i);
    std::uint64_t ends = BytesEqual(word, '\n');
    if (ctrl_z_ends_line) ends |= BytesEqual(word, '\x1a');
    const std::uint64_t crs = BytesEqual(word, '\r');
    const std::uint64_t blanks = BytesEqual(word, ' ') | BytesEqual(word, '\t');
    marks.line_ends |= ends << (8 * i);
    marks.blanks_and_crs |= (blanks | crs) << (8 * i);
    marks.crs |= crs << (8 * i);
  }
  return marks;
}

#ifdef __SSE2__
// MarkLineBytes 16 bytes at a time, with the vector instructions that every x86-64 processor has.
inline LineMarks MarkLineBytesOfVectors(const char* bytes, bool ctrl_z_ends_line) {
  auto equal = [](__m128i v, char ch) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(ch)); };
  auto bits = [](__m128i v) {
    return std::uint64_t{static_cast<std::uint32_t>(_mm_movemask_epi8(v))};
  };
  LineMarks marks;
  for (std::size_t i = 0; i < kLineMarksWidth / 16; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    __m128i ends = equal(v, '\n');
    if (ctrl_z_ends_line) ends = _mm_or_si128(ends, equal(v, '\x1a'));
    const __m128i crs = equal(v, '\r');
    const __m128i blanks = _mm_or_si128(equal(v, ' '), equal(v, '\t'));
    marks.line_ends |= bits(ends) << (16 * i);
    marks.blanks_and_crs |= bits(_mm_or_si128(blanks, crs)) << (16 * i);
    marks.crs |= bits(crs) << (16 * i);
  }
  return marks;
}
#endif

}  // namespace line_scan

// The marks of the kLineMarksWidth bytes at `bytes`, where line ends are those of ScanLine.
inline LineMarks MarkLineBytes(const char* bytes, bool ctrl_z_ends_line) {
#ifdef __SSE2__
  return line_scan::MarkLineBytesOfVectors(bytes, ctrl_z_ends_line);
#else
  return line_scan::MarkLineBytesOfWords(bytes, ctrl_z_ends_line);
#endif
}

// Scans `chunk` up to its first line end: a line feed and, where `ctrl_z_ends_line` is set, also
// the character 26 (Ctrl-Z). Line input comes here only for a line that has no line end in the
// kLineMarksWidth bytes marked from its start (as it is longer, goes on past the bytes read or is
// the last line, without a line end), or that holds a carriage return other than one just before
// its line end; every other line is found through MarkLineBytes.
LineScan ScanLine(std::string_view chunk, bool ctrl_z_ends_line);

// Appends the bytes of `chunk` up to its first line end to `line`, dropping carriage returns, and
// returns how many bytes of `chunk` that used, the line end included. Returns npos when `chunk`
// holds no line end: then all of it was appended and the line goes on in the next chunk. Line ends
// are those of ScanLine.
std::size_t TakeLinePart(std::string_view chunk, bool ctrl_z_ends_line, std::string& line);

}  // namespace quavix
