/*
 * Splits the bytes of a line into units, each a valid UTF-8 sequence or one raw byte, and groups
 * units into characters, a glyph with the marks after it. UnitAt and CharAt read forward,
 * UnitBefore and CharStartBefore backward, and both ways must find the same borders, or the cursor
 * would land inside a character. Describe chooses how a unit shows and how wide it is; a CharWidth
 * of 0 is what makes a code point a mark.
 */
#include "console/line_chars.h"

#include <string_view>

#include "console/char_width.h"

namespace quavix {
namespace {

// DecodeSequence refuses surrogates, so raw bytes 0x80 to 0xFF, held as U+DC80 to U+DCFF, cannot
// be mistaken for decoded characters.
constexpr char32_t kRawBase = 0xDC00;

unsigned char ByteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the sequence that `lead` starts: 1 to 4, or 0.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The code point of the valid sequence of `length` bytes at `at`, or nothing.
bool DecodeSequence(std::string_view text, std::size_t at, int length, char32_t& code) {
  if (length == 0 || at + static_cast<std::size_t>(length) > text.size()) return false;
  const unsigned char lead = ByteAt(text, at);
  if (length == 1) {
    code = lead;
    return true;
  }
  // The shift leaves the payload bits of the lead: for E4 B8 AD the mask is 0x0F, and the value
  // goes 4, 0x138, 0x4E2D.
  char32_t value = lead & (0x7Fu >> length);
  for (int i = 1; i < length; ++i) {
    const unsigned char byte = ByteAt(text, at + static_cast<std::size_t>(i));
    if (!IsContinuation(byte)) return false;
    value = (value << 6) | (byte & 0x3Fu);
  }
  const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
  if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return false;
  code = value;
  return true;
}

Unit RawUnit(unsigned char byte) { return Unit{kRawBase + byte, 1, true}; }

bool IsMark(const Unit& unit) { return !unit.raw && CharWidth(unit.code) == 0; }

CharInfo Describe(const Unit& unit) {
  CharInfo info;
  info.size = unit.size;
  info.code = unit.code;
  if (unit.raw || unit.code == 0) {
    info.show = Show::kCode;
    info.code = kRawBase + (unit.code & 0xFF);  // NUL shows as the raw byte 0
    info.width = 7;
    return info;
  }
  if (unit.code == '\t') {
    info.show = Show::kTab;
    info.width = 1;
    return info;
  }
  if (unit.code < 0x20 || unit.code == 0x7F) {
    info.show = Show::kCaret;
    info.width = 2;
    return info;
  }
  const int width = CharWidth(unit.code);
  if (width >= 1) {
    info.width = static_cast<std::uint8_t>(width);
    return info;
  }
  info.show = Show::kCode;
  // Backslash, U and + with four, five or six hex digits; the drawing code must write just as many
  // columns.
  info.width = unit.code > 0xFFFFF ? 9 : unit.code > 0xFFFF ? 8 : 7;
  return info;
}

}  // namespace

Unit UnitAt(std::string_view text, std::size_t at) {
  const unsigned char lead = ByteAt(text, at);
  const int length = SequenceLength(lead);
  char32_t code = 0;
  if (!DecodeSequence(text, at, length, code)) return RawUnit(lead);
  return Unit{code, static_cast<std::uint8_t>(length), false};
}

Unit UnitBefore(std::string_view text, std::size_t end) {
  for (std::size_t length = 1; length <= 4 && length <= end; ++length) {
    const std::size_t at = end - length;
    const unsigned char byte = ByteAt(text, at);
    if (IsContinuation(byte)) continue;
    char32_t code = 0;
    // A lead counts only if its sequence ends exactly at `end`: in E2 82 the lead wants three
    // bytes, so 82 is a raw byte.
    if (static_cast<std::size_t>(SequenceLength(byte)) == length &&
        DecodeSequence(text, at, static_cast<int>(length), code)) {
      return Unit{code, static_cast<std::uint8_t>(length), false};
    }
    break;
  }
  return RawUnit(ByteAt(text, end - 1));
}

CharInfo CharAt(std::string_view text, std::size_t at) {
  const Unit first = UnitAt(text, at);
  CharInfo info = Describe(first);
  if (info.show != Show::kGlyph) return info;
  for (int marks = 0; marks < kMaxMarks && at + info.size < text.size(); ++marks) {
    const Unit next = UnitAt(text, at + info.size);
    if (!IsMark(next)) break;
    info.size += next.size;
  }
  return info;
}

std::size_t CharStartBefore(std::string_view text, std::size_t end) {
  if (end == 0) return 0;
  const Unit last = UnitBefore(text, end);
  if (!IsMark(last)) return end - last.size;
  // A run of marks: they belong to the glyph before them if there are no more than kMaxMarks.
  std::size_t at = end - last.size;
  // With a base and 18 marks, the last two are each found alone; from the 16th mark back the base
  // is reached, and the rest is one character.
  for (int marks = 1; marks <= kMaxMarks; ++marks) {
    if (at == 0) return end - last.size;
    const Unit unit = UnitBefore(text, at);
    at -= unit.size;
    if (!IsMark(unit)) {
      // CharAt gives marks to glyphs alone, so after a tab the mark stands by itself.
      return Describe(unit).show == Show::kGlyph ? at : end - last.size;
    }
  }
  return end - last.size;
}

std::size_t CountUnits(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < text.size(); at += UnitAt(text, at).size) ++units;
  return units;
}

bool IsWordChar(char32_t code, bool raw) {
  if (raw) return false;
  if (code >= 0x80) return CharWidth(code) >= 1;
  if ((code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'))
    return true;
  // The view leaves out the literal's closing NUL, so code 0 is no word character.
  return std::string_view("*?_-.[]~=").find(static_cast<char>(code)) != std::string_view::npos;
}

}  // namespace quavix
