// A second, plain reading of the integer syntax that StrToInt accepts, for the fuzzers to compare
// against: wide arithmetic and one step at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quavix::fuzz {

inline std::optional<std::int32_t> SimpleStrToInt(std::string_view text) {
  constexpr std::int64_t kTwoTo31 = std::int64_t{1} << 31;
  constexpr std::int64_t kTwoTo32 = std::int64_t{1} << 32;
  // Larger than any value that is accepted, small enough that one more digit cannot overflow.
  constexpr std::int64_t kTooLarge = std::int64_t{1} << 40;

  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);

  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;

  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  std::int64_t base = 10;
  if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  }
  if (i == text.size()) return std::nullopt;

  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    std::int64_t digit = -1;
    if (ch >= '0' && ch <= '9') digit = ch - '0';
    if (base == 16 && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    if (base == 16 && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    if (value > kTooLarge) value = kTooLarge;
  }

  if (base == 10) {
    if (negative) value = -value;
    if (value < -kTwoTo31 || value >= kTwoTo31) return std::nullopt;
    return static_cast<std::int32_t>(value);
  }

  // Hexadecimal: 32 bits read as two's complement, then negated by the sign, modulo 2^32.
  if (value >= kTwoTo32) return std::nullopt;
  if (value >= kTwoTo31) value -= kTwoTo32;
  if (negative) value = -value;
  if (value == kTwoTo31) value = -kTwoTo31;
  return static_cast<std::int32_t>(value);
}

}  // namespace quavix::fuzz
