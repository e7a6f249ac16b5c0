// The characters of a line held as the bytes typed: a code point in UTF-8, or a byte that is no
// part of a valid one (kept as it is, shown as its code), with the zero-width code points after
// it (its combining marks), so that a base and its marks move and delete as one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quavix {

// A code point, or a raw byte as U+DC00 + byte (the NUL byte too).
struct Unit {
  char32_t code = 0;
  std::uint8_t size = 0;  // bytes, 1 to 4
  bool raw = false;
};

// How a character shows.
enum class Show : std::uint8_t {
  kGlyph,  // itself, `width` (1 or 2) columns
  kTab,    // blanks to the next multiple of 8 columns
  kCaret,  // ^X, 2 columns
  kCode,   // \U+XXXX, 7 or more columns
};

struct CharInfo {
  std::size_t size = 0;  // bytes, marks included
  char32_t code = 0;     // of the first unit
  Show show = Show::kGlyph;
  std::uint8_t width = 1;  // columns: of the glyph, or of the caret or code text
};

// Marks taken into one character at most; more are characters of their own, so that a step
// back over a character reads a bounded number of bytes.
inline constexpr int kMaxMarks = 16;

// The unit at `at` (< text.size()), and the unit that ends at `end` (> 0).
Unit UnitAt(std::string_view text, std::size_t at);
Unit UnitBefore(std::string_view text, std::size_t end);

// The character that starts at `at` (< text.size()).
CharInfo CharAt(std::string_view text, std::size_t at);
// Where the character that ends at `end` starts (0 for `end` 0).
std::size_t CharStartBefore(std::string_view text, std::size_t end);
// Where the character after the one at `at` starts (text.size() at the end).
inline std::size_t NextChar(std::string_view text, std::size_t at) {
  return at < text.size() ? at + CharAt(text, at).size : at;
}

// Units in `text`, each code point and each raw byte counted once.
std::size_t CountUnits(std::string_view text);

// Whether a character belongs to a word, for the word keys.
bool IsWordChar(char32_t code, bool raw);

}  // namespace quavix
