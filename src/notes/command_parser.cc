#include "notes/command_parser.h"

#include <algorithm>

#include "notes/int_text.h"

namespace quavix {
namespace {

constexpr bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// The operand of every note and dot suffix, NoteTicks[note] * DotNumerators[dot] /
// DotDenominators[dot], worked out by the compiler instead of dividing for every command.
constexpr auto kNoteOperands = [] {
  std::array<std::array<std::int32_t, DotSuffixes.size()>, NoteNames.size()> operands{};
  for (std::size_t note = 0; note < NoteNames.size(); ++note) {
    for (std::size_t dot = 0; dot < DotSuffixes.size(); ++dot) {
      operands[note][dot] = NoteTicks[note] * DotNumerators[dot] / DotDenominators[dot];
    }
  }
  return operands;
}();

// The lookups below are tables indexed by the text, worked out from the note tables, instead of
// comparisons with every entry: they run for every command.

// Setting has the empty symbol; every other operation a symbol of one character.
static_assert(OperatorSymbols[0].empty());
static_assert([] {
  for (std::size_t code = 1; code < OperatorSymbols.size(); ++code) {
    if (OperatorSymbols[code].size() != 1) return false;
  }
  return true;
}());

// The operation of every character that may stand first in a line: opSet for all but the symbols.
constexpr auto kOperationOfChar = [] {
  std::array<TOperation, 256> operations{};
  for (std::size_t code = 1; code < OperatorSymbols.size(); ++code) {
    operations[static_cast<unsigned char>(OperatorSymbols[code][0])] =
        static_cast<TOperation>(code);
  }
  return operations;
}();

// A text of at most two decimal digits as a number written with the digits 1 to 10 (bijective
// base 10): the empty text is 0, "d" is d + 1 and "de" is 10 * (d + 1) + e + 1. Every such text
// has its own key below kNameKeys.
constexpr std::size_t kMaxNameDigits = 2;
constexpr std::size_t kNameKeys = 111;
constexpr std::size_t NextNameKey(std::size_t key, char digit) {
  return 10 * key + static_cast<std::size_t>(digit - '0') + 1;
}
constexpr std::size_t NameKey(std::string_view digits) {
  std::size_t key = 0;
  for (const char ch : digits) key = NextNameKey(key, ch);
  return key;
}

// The index into NoteNames of every key, or kNoNote. The names are all digits, at most two.
constexpr std::size_t kNoNote = NoteNames.size();
constexpr auto kNoteOfKey = [] {
  std::array<std::size_t, kNameKeys> notes{};
  notes.fill(kNoNote);
  // Backwards, so that the first of equal names would win, as in a scan of the table.
  for (std::size_t i = NoteNames.size(); i-- > 0;) notes[NameKey(NoteNames[i])] = i;
  return notes;
}();
static_assert([] {
  for (const std::string_view name : NoteNames) {
    if (name.size() > kMaxNameDigits || !std::all_of(name.begin(), name.end(), IsDigit)) {
      return false;
    }
  }
  return true;
}());

// Dot suffix k is k dots.
static_assert([] {
  for (std::size_t k = 0; k < DotSuffixes.size(); ++k) {
    if (DotSuffixes[k] != std::string_view("....").substr(0, k)) return false;
  }
  return true;
}());

// The lookups of the parser give an index or an end mark rather than an optional, which the
// compiler hands back through memory.
constexpr std::size_t NoteIndex(std::string_view text) {
  if (text.size() > kMaxNameDigits || !std::all_of(text.begin(), text.end(), IsDigit)) {
    return kNoNote;
  }
  return kNoteOfKey[NameKey(text)];
}

constexpr std::size_t kNoDot = DotSuffixes.size();
constexpr std::size_t DotIndex(std::string_view text) {
  if (text.size() >= DotSuffixes.size() ||
      !std::all_of(text.begin(), text.end(), [](char ch) { return ch == '.'; })) {
    return kNoDot;
  }
  return text.size();
}

}  // namespace

TOperation FindOperator(std::string_view text) {
  return text.size() == 1 ? kOperationOfChar[static_cast<unsigned char>(text[0])]
                          : TOperation::opSet;
}

std::size_t NotePartLength(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  return digits == 0 ? text.size() : digits;
}

std::optional<std::size_t> FindNote(std::string_view text) {
  const std::size_t note = NoteIndex(text);
  if (note == kNoNote) return std::nullopt;
  return note;
}

std::optional<std::size_t> FindDot(std::string_view text) {
  const std::size_t dot = DotIndex(text);
  if (dot == kNoDot) return std::nullopt;
  return dot;
}

bool ParseCommand(std::string_view line, TOperation& operation, std::int32_t& operand) {
  operation = FindOperator(line.substr(0, 1));
  std::string_view rest = line;
  if (operation != TOperation::opSet) rest.remove_prefix(1);

  if (operation == TOperation::opMultiply || operation == TOperation::opDivide) {
    const std::optional<std::int32_t> number = StrToInt(rest);
    if (!number) return false;
    operand = *number;
    return operand >= (operation == TOperation::opMultiply ? 0 : 1);
  }

  if (rest.starts_with(RawTickPrefix)) {
    rest.remove_prefix(1);
    const std::optional<std::int32_t> ticks = StrToInt(rest);
    if (!ticks) return false;
    operand = *ticks;
    return operand >= 1 && operand <= MaxRawTicks;
  }

  // A note name is all digits, so whatever follows the leading digits is the dot suffix. A rest
  // without leading digits ("." or "x") is taken whole as the name, and fails there. The leading
  // digits are counted and read as the key of their name in one pass, which stops at one digit
  // more than any name has.
  std::size_t digits = 0;
  std::size_t key = 0;
  while (digits < rest.size() && digits <= kMaxNameDigits && IsDigit(rest[digits])) {
    key = NextNameKey(key, rest[digits]);
    ++digits;
  }
  if (digits > kMaxNameDigits || (digits == 0 && !rest.empty())) return false;
  const std::size_t note = kNoteOfKey[key];
  if (note == kNoNote) return false;
  rest.remove_prefix(digits);
  const std::size_t dot = DotIndex(rest);
  if (dot == kNoDot) return false;
  operand = kNoteOperands[note][dot];
  return true;
}

}  // namespace quavix
