// The condensed form of an input line too long to hold: a few bytes, taken as the line is read,
// that the command loop answers exactly as it would answer the whole line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quavix {

// The longest text, without blanks and carriage returns and with every run of leading zeros kept
// as at most two, that ParseCommand reads up to its first NUL byte and accepts: an operator, the
// raw tick prefix, a sign, the hexadecimal prefix "0x", two leading zeros and the 8 hexadecimal
// digits of 32 bits ("+i-0x00FFFFFFFF", a raw length of 1). A quit word is shorter.
inline constexpr std::size_t kLongestCommand = 15;

// The condensed form of the part of a line read so far. Of the line's bytes it keeps, in turn,
// all but spaces, tabs and carriage returns, except that a run of '0' that starts a run of digits
// (at the line's start, or after a byte that is not a hexadecimal digit) is kept as at most two
// zeros: leading zeros do not change a number, and "00x1f" stays no number where "0x1f" would be
// one. It keeps no more than kLongestCommand + 1 such bytes. A longer text holding no NUL byte is
// no command, and neither are its first kLongestCommand + 1 bytes; where they hold a NUL byte, the
// parser reads the text only up to it. Either way the condensed text has the line's answer.
struct CondensedLine {
  std::array<char, kLongestCommand + 1> bytes{};
  std::size_t size = 0;
  // The zeros kept of the current run of leading zeros, which are dropped from the third on.
  std::uint8_t leading_zeros = 0;
  // Whether the last byte kept is a hexadecimal digit that is not one of leading zeros, after
  // which a zero is a digit of its number.
  bool after_digit = false;

  [[nodiscard]] std::string_view Text() const { return {bytes.data(), size}; }
  // Whether the condensed text is as long as it gets, so that the rest of the line cannot change
  // its answer.
  [[nodiscard]] bool Full() const { return size == kLongestCommand + 1; }
};

// Condenses the bytes of `chunk` up to its first line end into `line` (a line feed and, where
// `ctrl_z_ends_line` is set, also the character 26), and returns how many bytes of `chunk` that
// used, the line end included; npos when `chunk` holds no line end, so that the line goes on in
// the next chunk. Runs of blanks, and the rest of a line once the condensed text is full, are
// passed over many bytes at a time.
std::size_t CondenseLinePart(std::string_view chunk, bool ctrl_z_ends_line, CondensedLine& line);

}  // namespace quavix
