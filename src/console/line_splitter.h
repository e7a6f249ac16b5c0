// Splitting a stream of input bytes into lines, independent of where the reads fall.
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

// What one pass over a chunk of input finds up to its first line end.
struct TLineScan {
  std::size_t length = 0;  // the bytes before the line end; all of the chunk when it has none
  bool ended = false;      // whether a line end follows them
  bool has_blank = false;  // whether they hold a space or a tab
  bool has_cr = false;     // whether they hold a carriage return
};

namespace line_scan {

// Every byte that line input must look at, the line end, blanks and carriage returns, is a
// control character or the space, code 32 or less.
constexpr unsigned char kLastSpecial = ' ';
static_assert('\n' <= kLastSpecial && '\x1a' <= kLastSpecial && '\r' <= kLastSpecial &&
              '\t' <= kLastSpecial);

constexpr std::uint64_t kEveryByte = 0x0101'0101'0101'0101u;

// The 8 bytes at `bytes`, the first of them in the lowest bits.
inline std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFF);
    word = swapped;
  }
  return word;
}

// The byte of every 8 whose top bit is set, in the bit of its place: byte i to bit i.
inline std::uint64_t TopBitsToByte(std::uint64_t top_bits) {
  // Bit 8i moves to bit 56 + i; no two bits of the product meet, so none carries.
  return ((top_bits >> 7) * 0x0102'0408'1020'4080u) >> 56;
}

}  // namespace line_scan

inline constexpr std::size_t kSpecialBytesWidth = 64;

namespace line_scan {

// SpecialBytes 8 bytes at a time, on any machine. Adding 127 - kLastSpecial to the low 7 bits of a
// byte carries into its top bit exactly when they exceed kLastSpecial, and never into the next
// byte.
inline std::uint64_t SpecialBytesOfWords(const char* bytes) {
  constexpr std::uint64_t kLow7 = kEveryByte * 0x7F;
  constexpr std::uint64_t kTop = kEveryByte << 7;
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kSpecialBytesWidth / 8; ++i) {
    const std::uint64_t word = LoadWord(bytes + 8 * i);
    const std::uint64_t above = (word & kLow7) + kEveryByte * (0x7F - kLastSpecial);
    mask |= TopBitsToByte(~(above | word) & kTop) << (8 * i);
  }
  return mask;
}

#ifdef __SSE2__
// SpecialBytes 16 bytes at a time, with the vector instructions that every x86-64 processor has: a
// byte is special when the smaller of it and kLastSpecial is the byte itself.
inline std::uint64_t SpecialBytesOfVectors(const char* bytes) {
  const __m128i last = _mm_set1_epi8(static_cast<char>(kLastSpecial));
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kSpecialBytesWidth / 16; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    const auto marks =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, last), v)));
    mask |= std::uint64_t{marks} << (16 * i);
  }
  return mask;
}
#endif

}  // namespace line_scan

// The bytes among the 64 at `bytes` that line input looks at, code kLastSpecial or less: bit i is
// set for byte i.
inline std::uint64_t SpecialBytes(const char* bytes) {
#ifdef __SSE2__
  return line_scan::SpecialBytesOfVectors(bytes);
#else
  return line_scan::SpecialBytesOfWords(bytes);
#endif
}

// Scans `chunk` up to its first line end: a line feed and, where `ctrl_z_ends_line` is set, also
// the character 26 (Ctrl-Z). Only lines that are put together from several reads, or hold a
// carriage return, come here; the others are found through SpecialBytes.
TLineScan ScanLine(std::string_view chunk, bool ctrl_z_ends_line);

// Appends the bytes of `chunk` up to its first line end to `line`, dropping carriage returns, and
// returns how many bytes of `chunk` that used, the line end included. Returns npos when `chunk`
// holds no line end: then all of it was appended and the line goes on in the next chunk. Line ends
// are those of ScanLine.
std::size_t TakeLinePart(std::string_view chunk, bool ctrl_z_ends_line, std::string& line);

}  // namespace quavix
