#include "notes/command_parser.h"

#include "notes/int_text.h"

namespace quavix {
namespace {

bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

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

// The index of the first entry of `table` equal to `text`, or nothing.
template <typename Table>
std::optional<std::size_t> IndexOf(const Table& table, std::string_view text) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] == text) return i;
  }
  return std::nullopt;
}

}  // namespace

TOperation FindOperator(std::string_view text) {
  return static_cast<TOperation>(IndexOf(OperatorSymbols, text).value_or(0));
}

std::size_t NotePartLength(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  return digits == 0 ? text.size() : digits;
}

std::optional<std::size_t> FindNote(std::string_view text) { return IndexOf(NoteNames, text); }

std::optional<std::size_t> FindDot(std::string_view text) { return IndexOf(DotSuffixes, text); }

bool ParseCommand(std::string_view line, TOperation& operation, std::int32_t& operand) {
  operation = FindOperator(line.substr(0, 1));
  const std::string_view rest = operation == TOperation::opSet ? line : line.substr(1);

  if (operation == TOperation::opMultiply || operation == TOperation::opDivide) {
    const std::optional<std::int32_t> number = StrToInt(rest);
    if (!number) return false;
    operand = *number;
    return operand >= (operation == TOperation::opMultiply ? 0 : 1);
  }

  if (rest.starts_with(RawTickPrefix)) {
    const std::optional<std::int32_t> ticks = StrToInt(rest.substr(1));
    if (!ticks) return false;
    operand = *ticks;
    return operand >= 1 && operand <= MaxRawTicks;
  }

  // A note name is all digits, so whatever follows the leading digits is the dot suffix. A rest
  // without leading digits ("." or "x") is taken whole as the name, and fails there.
  const std::size_t name_length = NotePartLength(rest);
  const std::optional<std::size_t> note = FindNote(rest.substr(0, name_length));
  if (!note) return false;
  const std::optional<std::size_t> dot = FindDot(rest.substr(name_length));
  if (!dot) return false;
  operand = kNoteOperands[*note][*dot];
  return true;
}

}  // namespace quavix
