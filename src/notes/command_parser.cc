#include "notes/command_parser.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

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

// The operation of every character that may stand first in a line, worked out from the symbols
// (the empty one for setting, one character for every other operation) instead of comparing the
// character with each of them for every command.
static_assert(OperatorSymbols[0].empty());
static_assert([] {
  for (std::size_t code = 1; code < OperatorSymbols.size(); ++code) {
    if (OperatorSymbols[code].size() != 1) return false;
  }
  return true;
}());
constexpr auto kOperationOfChar = [] {
  std::array<TOperation, 256> operations{};
  for (std::size_t code = 1; code < OperatorSymbols.size(); ++code) {
    operations[static_cast<unsigned char>(OperatorSymbols[code][0])] =
        static_cast<TOperation>(code);
  }
  return operations;
}();

// The index of the first entry of `table` equal to `text`, or table.size().
template <typename Table>
constexpr std::size_t IndexOf(const Table& table, std::string_view text) {
  std::size_t i = 0;
  while (i < table.size() && table[i] != text) ++i;
  return i;
}

constexpr std::size_t NameLength(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && IsDigit(text[digits])) ++digits;
  return digits == 0 ? text.size() : digits;
}

// The note part of a command: a note name and a dot suffix, as the grammar splits them. There are
// only a few such texts, of at most four characters, so each is read as one 32-bit word (its
// first character in the lowest byte) and found in a small hash table, which the compiler works
// out from the note tables. That takes a few operations and no branch that depends on the
// command, where splitting the text and looking up both parts takes several.
constexpr std::size_t kLongestNotePart = 4;

// The size of a free slot, which no text has.
constexpr std::size_t kNoSize = std::numeric_limits<std::size_t>::max();

struct TNotePart {
  std::uint32_t word = 0;
  std::int32_t operand = 0;
  std::size_t size = kNoSize;
};

constexpr std::uint32_t WordOf(std::string_view text) {
  std::uint32_t word = 0;
  for (std::size_t i = text.size(); i-- > 0;)
    word = (word << 8) | static_cast<unsigned char>(text[i]);
  return word;
}

constexpr std::size_t kNotePartSlots = 64;
constexpr std::size_t SlotOf(std::uint32_t word, std::size_t size, std::uint32_t multiplier) {
  return ((word ^ static_cast<std::uint32_t>(size)) * multiplier) >> 26;
}
static_assert(kNotePartSlots == std::size_t{1} << (32 - 26));

// Every note name with every dot suffix that the grammar splits back into the same two: the empty
// name takes no dots, as "." is taken whole as a note name.
constexpr auto kNoteParts = [] {
  std::array<TNotePart, NoteNames.size() * DotSuffixes.size()> parts{};
  std::size_t count = 0;
  for (std::size_t note = 0; note < NoteNames.size(); ++note) {
    for (std::size_t dot = 0; dot < DotSuffixes.size(); ++dot) {
      char text[2 * kLongestNotePart] = {};
      std::size_t size = 0;
      for (const char ch : NoteNames[note]) text[size++] = ch;
      for (const char ch : DotSuffixes[dot]) text[size++] = ch;
      const std::string_view part(text, size);
      const std::size_t name_length = NameLength(part);
      if (IndexOf(NoteNames, part.substr(0, name_length)) != note ||
          IndexOf(DotSuffixes, part.substr(name_length)) != dot) {
        continue;
      }
      parts[count++] = {WordOf(part), kNoteOperands[note][dot], size};
    }
  }
  return std::pair(parts, count);
}();
static_assert([] {
  for (std::size_t i = 0; i < kNoteParts.second; ++i) {
    if (kNoteParts.first[i].size > kLongestNotePart) return false;
  }
  return true;
}());

// The first odd multiplier that gives every note part a slot of its own.
constexpr std::uint32_t kSlotMultiplier = [] {
  for (std::uint32_t multiplier = 0x9E37'79B1u;; multiplier += 2) {
    std::array<bool, kNotePartSlots> taken{};
    bool clash = false;
    for (std::size_t i = 0; i < kNoteParts.second && !clash; ++i) {
      const std::size_t slot =
          SlotOf(kNoteParts.first[i].word, kNoteParts.first[i].size, multiplier);
      clash = taken[slot];
      taken[slot] = true;
    }
    if (!clash) return multiplier;
  }
}();

constexpr auto kNotePartSlot = [] {
  std::array<TNotePart, kNotePartSlots> slots{};
  for (std::size_t i = 0; i < kNoteParts.second; ++i) {
    const TNotePart& part = kNoteParts.first[i];
    slots[SlotOf(part.word, part.size, kSlotMultiplier)] = part;
  }
  return slots;
}();
// A text longer than kLongestNotePart finds no slot of its size.
static_assert(std::ranges::all_of(kNotePartSlot, [](const TNotePart& slot) {
  return slot.size <= kLongestNotePart || slot.size == kNoSize;
}));

// The 4 bytes at `text`, the first in the lowest bits, as WordOf and ShortDecimal take them.
static_assert(kCommandPadding >= 4);
std::uint32_t LoadWord32(const char* text) {
  std::uint32_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, text, sizeof word);
  } else {
    for (std::size_t i = 4; i-- > 0;) word = (word << 8) | static_cast<unsigned char>(text[i]);
  }
  return word;
}

// The bytes of a text of 0 to kLongestNotePart characters as WordOf gives them, read as one word
// from the padding on: the bytes past the text are masked away. A longer text gives some word,
// which its size keeps from matching.
static_assert(kCommandPadding >= kLongestNotePart);
std::uint32_t ReadWord(const char* text, std::size_t size) {
  const std::uint32_t word = LoadWord32(text);
  static constexpr std::array<std::uint32_t, 8> kMasks = {
      0, 0xFFu, 0xFFFFu, 0xFF'FFFFu, 0xFFFF'FFFFu, 0xFFFF'FFFFu, 0xFFFF'FFFFu, 0xFFFF'FFFFu};
  static_assert(kLongestNotePart < kMasks.size());
  return word & kMasks[size % kMasks.size()];
}

}  // namespace

TOperation FindOperator(std::string_view text) {
  return text.size() == 1 ? kOperationOfChar[static_cast<unsigned char>(text[0])]
                          : TOperation::opSet;
}

std::size_t NotePartLength(std::string_view text) { return NameLength(text); }

std::optional<std::size_t> FindNote(std::string_view text) {
  const std::size_t note = IndexOf(NoteNames, text);
  if (note == NoteNames.size()) return std::nullopt;
  return note;
}

std::optional<std::size_t> FindDot(std::string_view text) {
  const std::size_t dot = IndexOf(DotSuffixes, text);
  if (dot == DotSuffixes.size()) return std::nullopt;
  return dot;
}

bool ParseCommand(std::string_view line, TOperation& operation, std::int32_t& operand) {
  operation = FindOperator(line.substr(0, 1));
  // The operator is taken off by arithmetic, as which lines have one is as good as random.
  std::string_view rest = line;
  rest.remove_prefix(static_cast<std::size_t>(operation != TOperation::opSet));

  // A factor, a divisor or a raw length: a number, read as StrToInt reads it.
  const bool factor = operation == TOperation::opMultiply || operation == TOperation::opDivide;
  const bool raw = !rest.empty() && rest.front() == RawTickPrefix;
  if (factor || raw) {
    rest.remove_prefix(static_cast<std::size_t>(!factor));
    // Most numbers are a few decimal digits, read from one word of the padding on.
    const std::uint32_t decimal = ShortDecimal({LoadWord32(rest.data()), rest.size()});
    const std::optional<std::int32_t> number =
        decimal != kNoShortDecimal ? static_cast<std::int32_t>(decimal) : StrToInt(rest);
    if (!number) return false;
    operand = *number;
    if (!factor) return operand >= 1 && operand <= MaxRawTicks;
    return operand >= (operation == TOperation::opMultiply ? 0 : 1);
  }

  // A note part, the empty one among them.
  const std::uint32_t word = ReadWord(rest.data(), rest.size());
  const TNotePart& part = kNotePartSlot[SlotOf(word, rest.size(), kSlotMultiplier)];
  operand = part.operand;
  return part.word == word && part.size == rest.size();
}

}  // namespace quavix
