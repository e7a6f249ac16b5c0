#include "notes/command_parser.h"

#include <algorithm>
#include <array>
#include <optional>

#include "notes/int_text.h"

namespace quavix {
namespace {

constexpr bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Every symbol but the empty one of setting is one character, so one byte finds the operation.
static_assert(OperatorSymbols[0].empty(), "setting must have the empty symbol");
static_assert(std::all_of(OperatorSymbols.begin() + 1, OperatorSymbols.end(),
                          [](std::string_view symbol) { return symbol.size() == 1; }),
              "every operator symbol but that of setting must be one character");

// The operation of every first character of a line.
constexpr auto kOperationOfChar = [] {
  std::array<TOperation, 256> operations{};
  for (std::size_t code = OperatorSymbols.size(); code-- > 1;) {
    operations[static_cast<unsigned char>(OperatorSymbols[code][0])] =
        static_cast<TOperation>(code);
  }
  return operations;
}();

// A note name is told apart from the others by its size and first character, a dot suffix by its
// size; both are at most two characters long, so that the last character then tells whether the
// text is the entry. FindNote and FindDot look up that one entry instead of scanning their tables.
template <typename Table>
constexpr std::size_t LongestEntry(const Table& table) {
  std::size_t longest = 0;
  for (const std::string_view entry : table) longest = std::max(longest, entry.size());
  return longest;
}
constexpr std::size_t kLongestNoteName = LongestEntry(NoteNames);
constexpr std::size_t kLongestDotSuffix = LongestEntry(DotSuffixes);
static_assert(kLongestNoteName <= 2 && kLongestDotSuffix <= 2,
              "a note name or dot suffix of more than two characters needs the characters between "
              "its first and last compared too");
static_assert(kNoNote <= 0xFF && kNoDot <= 0xFF, "a note or dot index must fit in a byte");
static_assert(
    [] {
      for (std::size_t a = 0; a < NoteNames.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
          if (NoteNames[a].size() == NoteNames[b].size() &&
              (NoteNames[a].empty() || NoteNames[a][0] == NoteNames[b][0])) {
            return false;
          }
        }
      }
      return true;
    }(),
    "two note names have the same size and first character, which FindNote cannot tell apart");
static_assert(
    [] {
      for (std::size_t a = 0; a < DotSuffixes.size(); ++a) {
        for (std::size_t b = 0; b < a; ++b) {
          if (DotSuffixes[a].size() == DotSuffixes[b].size()) return false;
        }
      }
      return true;
    }(),
    "two dot suffixes have the same size, which FindDot cannot tell apart");

// The entry that a text's size (and first character) picks, and the characters that the text must
// have to be that entry. Four bytes, so that one load gives all of it.
struct alignas(4) Pick {
  std::uint8_t index;
  char first = 0;
  char last = 0;
};

constexpr Pick PickOf(std::size_t index, std::string_view entry) {
  return {static_cast<std::uint8_t>(index), entry.empty() ? '\0' : entry.front(),
          entry.empty() ? '\0' : entry.back()};
}

// [size][first character]: the note name of that size and first character.
constexpr auto kNoteOfSizeAndFirst = [] {
  std::array<std::array<Pick, 256>, kLongestNoteName + 1> notes{};
  for (auto& of_first : notes) of_first.fill({kNoNote});
  for (std::size_t note = 0; note < NoteNames.size(); ++note) {
    const std::string_view name = NoteNames[note];
    if (!name.empty()) notes[name.size()][static_cast<unsigned char>(name[0])] = PickOf(note, name);
  }
  return notes;
}();

// The note of the empty name.
constexpr std::size_t kEmptyNote = [] {
  std::size_t note = 0;
  while (note < NoteNames.size() && !NoteNames[note].empty()) ++note;
  return note;
}();

// [size]: the dot suffix of that size.
constexpr auto kDotOfSize = [] {
  std::array<Pick, kLongestDotSuffix + 1> dots{};
  dots.fill({kNoDot});
  for (std::size_t dot = 0; dot < DotSuffixes.size(); ++dot) {
    dots[DotSuffixes[dot].size()] = PickOf(dot, DotSuffixes[dot]);
  }
  return dots;
}();

// NoteTicks[note] * DotNumerators[dot] / DotDenominators[dot], worked out by the compiler.
constexpr auto kNoteOperands = [] {
  std::array<std::array<std::int32_t, DotSuffixes.size()>, NoteNames.size()> operands{};
  for (std::size_t note = 0; note < NoteNames.size(); ++note) {
    for (std::size_t dot = 0; dot < DotSuffixes.size(); ++dot) {
      operands[note][dot] = NoteTicks[note] * DotNumerators[dot] / DotDenominators[dot];
    }
  }
  return operands;
}();

}  // namespace

TOperation FindOperator(std::string_view text) {
  return text.size() == 1 ? kOperationOfChar[static_cast<unsigned char>(text[0])]
                          : TOperation::opSet;
}

std::size_t NotePartLength(std::string_view text) {
  if (text.empty()) return 0;
  // Whether a note name has one digit or two is as good as random from one line to the next, so
  // the first three characters are tested without a branch, each read at an index kept in the
  // text; only a longer run of digits, which no note name has, takes the loop.
  const std::size_t last = text.size() - 1;
  const auto digit_at = [&](std::size_t i) {
    return static_cast<std::size_t>(i <= last) &
           static_cast<std::size_t>(IsDigit(text[std::min(i, last)]));
  };
  const std::size_t first = digit_at(0);
  const std::size_t second = first & digit_at(1);
  const std::size_t third = second & digit_at(2);
  std::size_t digits = first + second + third;
  if (third != 0) {
    while (digits < text.size() && IsDigit(text[digits])) ++digits;
  }
  return digits == 0 ? text.size() : digits;
}

std::size_t FindNote(std::string_view text) {
  if (text.empty()) return kEmptyNote;
  if (text.size() > kLongestNoteName) return kNoNote;
  const Pick pick = kNoteOfSizeAndFirst[text.size()][static_cast<unsigned char>(text[0])];
  return text.back() == pick.last ? pick.index : kNoNote;
}

std::size_t FindDot(std::string_view text) {
  const std::size_t size = text.size();
  if (size > kLongestDotSuffix) return kNoDot;
  const Pick& pick = kDotOfSize[size];
  // The size of a dot suffix is as good as random, so the test takes no branch on it: the empty
  // text is read as the entry's own first character, which the empty suffix has as both.
  const std::array<const char*, 2> sources = {text.data(), &pick.first};
  const char* const chars = sources[static_cast<std::size_t>(size == 0)];
  const std::size_t back = size - static_cast<std::size_t>(size != 0);
  return chars[0] == pick.first && chars[back] == pick.last ? pick.index : kNoDot;
}

bool ParseCommand(std::string_view line, TOperation& operation, std::int32_t& operand) {
  std::string_view rest = line;
  operation = FindOperator(rest.substr(0, 1));
  // Taken off by arithmetic, not a branch: the operation is as good as random from line to line.
  rest.remove_prefix(static_cast<std::size_t>(operation != TOperation::opSet));

  // Multiplying and dividing take a plain number.
  if (operation == TOperation::opMultiply || operation == TOperation::opDivide) {
    const std::optional<std::int32_t> number = StrToInt(rest);
    if (!number) return false;
    operand = *number;
    return operand >= (operation == TOperation::opMultiply ? 0 : 1);
  }

  // The other operations take a length: a raw tick count,
  if (!rest.empty() && rest.front() == RawTickPrefix) {
    const std::optional<std::int32_t> number = StrToInt(rest.substr(1));
    if (!number) return false;
    operand = *number;
    return operand >= 1 && operand <= MaxRawTicks;
  }

  // or a note name and a dot suffix.
  const std::size_t note_part = NotePartLength(rest);
  const std::size_t note = FindNote(rest.substr(0, note_part));
  if (note == kNoNote) return false;
  const std::size_t dot = FindDot(rest.substr(note_part));
  if (dot == kNoDot) return false;
  operand = kNoteOperands[note][dot];
  return true;
}

}  // namespace quavix
