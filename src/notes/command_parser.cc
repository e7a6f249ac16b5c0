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

// Multiplying and dividing take a number; the other operations take a length.
constexpr bool TakesFactor(TOperation operation) {
  return operation == TOperation::opMultiply || operation == TOperation::opDivide;
}

// Note commands: a note name and a dot suffix, as the grammar splits them, after the symbol of an
// operation that takes a length. There are only a few such texts, of at most five characters, so
// each is read as one 64-bit word (its first character in the lowest byte) and found in a small
// hash table, which the compiler works out from the note and operator tables. That takes a few
// operations and one test, where taking off the operator, splitting the rest and looking up both
// parts takes several tests, each of which may be guessed wrong.
constexpr std::size_t kLongestNotePart = 4;
constexpr std::size_t kLongestNoteCommand = 1 + kLongestNotePart;

// A text of at most kLongestNoteCommand characters and its size, as one word: the size in the
// lowest byte and the text above it.
constexpr std::uint64_t KeyOf(std::string_view text) {
  std::uint64_t key = 0;
  for (std::size_t i = text.size(); i-- > 0;)
    key = (key << 8) | static_cast<unsigned char>(text[i]);
  return (key << 8) | text.size();
}

// A free slot has a key that no text has: that of 255 characters.
constexpr std::uint64_t kNoKey = 0xFF;

struct TNoteCommand {
  std::uint64_t key = kNoKey;
  std::int32_t operand = 0;
  TOperation operation = TOperation::opSet;
};

// Whether a note name with a dot suffix splits back into the same two, as the grammar splits a
// note part: the empty name takes no dots, as "." is taken whole as a note name.
constexpr bool SplitsBack(std::size_t note, std::size_t dot) {
  char text[2 * kLongestNotePart] = {};
  std::size_t size = 0;
  for (const char ch : NoteNames[note]) text[size++] = ch;
  for (const char ch : DotSuffixes[dot]) text[size++] = ch;
  const std::string_view part(text, size);
  const std::size_t name_length = NameLength(part);
  return IndexOf(NoteNames, part.substr(0, name_length)) == note &&
         IndexOf(DotSuffixes, part.substr(name_length)) == dot;
}

// Every note name with every dot suffix that splits back into the same two, after each operator
// that takes a length.
constexpr auto kNoteCommands = [] {
  std::array<TNoteCommand, OperatorSymbols.size() * NoteNames.size() * DotSuffixes.size()>
      commands{};
  std::size_t count = 0;
  for (std::size_t code = 0; code < OperatorSymbols.size(); ++code) {
    const auto operation = static_cast<TOperation>(code);
    if (TakesFactor(operation)) continue;
    for (std::size_t note = 0; note < NoteNames.size(); ++note) {
      for (std::size_t dot = 0; dot < DotSuffixes.size(); ++dot) {
        if (!SplitsBack(note, dot)) continue;
        char text[2 * kLongestNoteCommand] = {};
        std::size_t size = 0;
        for (const char ch : OperatorSymbols[code]) text[size++] = ch;
        for (const char ch : NoteNames[note]) text[size++] = ch;
        for (const char ch : DotSuffixes[dot]) text[size++] = ch;
        commands[count++] = {KeyOf(std::string_view(text, size)), kNoteOperands[note][dot],
                             operation};
      }
    }
  }
  return std::pair(commands, count);
}();
static_assert([] {
  for (std::size_t i = 0; i < kNoteCommands.second; ++i) {
    const TNoteCommand& command = kNoteCommands.first[i];
    if ((command.key & 0xFF) > kLongestNoteCommand) return false;
    if (command.operation > TOperation::opSubtract) return false;
  }
  return true;
}());

constexpr std::size_t kNoteCommandSlots = 256;
constexpr std::size_t SlotOf(std::uint64_t key, std::uint64_t multiplier) {
  return static_cast<std::size_t>((key * multiplier) >> 56);
}
static_assert(kNoteCommandSlots == std::size_t{1} << (64 - 56));

// The first multiplier of a fixed sequence that gives every note command a slot of its own, or 0
// when none of the ones tried does. The sequence is that of a linear congruential generator, made
// odd: multipliers that differ only a little give nearly the same slots.
constexpr std::uint64_t kSlotMultiplier = [] {
  std::uint64_t multiplier = 0x9E37'79B9'7F4A'7C15u;
  for (int tries = 0; tries < 10'000; ++tries) {
    std::array<bool, kNoteCommandSlots> taken{};
    bool clash = false;
    for (std::size_t i = 0; i < kNoteCommands.second && !clash; ++i) {
      const std::size_t slot = SlotOf(kNoteCommands.first[i].key, multiplier);
      clash = taken[slot];
      taken[slot] = true;
    }
    if (!clash) return multiplier;
    multiplier = (multiplier * 6'364'136'223'846'793'005u + 1'442'695'040'888'963'407u) | 1u;
  }
  return std::uint64_t{0};
}();
static_assert(kSlotMultiplier != 0);

constexpr auto kNoteCommandSlot = [] {
  std::array<TNoteCommand, kNoteCommandSlots> slots{};
  for (std::size_t i = 0; i < kNoteCommands.second; ++i) {
    const TNoteCommand& command = kNoteCommands.first[i];
    slots[SlotOf(command.key, kSlotMultiplier)] = command;
  }
  return slots;
}();

// The bytes at `text` as one word, the first in the lowest bits, as KeyOf and ShortDecimal take
// them.
template <typename Word>
Word LoadWord(const char* text) {
  Word word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, text, sizeof word);
  } else {
    for (std::size_t i = sizeof word; i-- > 0;) {
      word = static_cast<Word>((word << 8) | static_cast<unsigned char>(text[i]));
    }
  }
  return word;
}

// KeyOf a text of 0 to kLongestNoteCommand characters, read as one word from the padding on: the
// bytes past the text are masked away.
static_assert(kCommandPadding >= sizeof(std::uint64_t));
std::uint64_t ReadKey(const char* text, std::size_t size) {
  const auto word = LoadWord<std::uint64_t>(text);
  static constexpr auto kMasks = [] {
    std::array<std::uint64_t, kLongestNoteCommand + 1> masks{};
    for (std::size_t i = 1; i < masks.size(); ++i) masks[i] = (masks[i - 1] << 8) | 0xFF;
    return masks;
  }();
  return ((word & kMasks[size]) << 8) | size;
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
  // A note command, the empty one among them.
  if (line.size() <= kLongestNoteCommand) {
    const std::uint64_t key = ReadKey(line.data(), line.size());
    const TNoteCommand& command = kNoteCommandSlot[SlotOf(key, kSlotMultiplier)];
    if (command.key == key) {
      // Only a length is added, subtracted or set: the bound, which holds for every entry, tells
      // the compiler so, and spares the caller its tests for multiplying and dividing.
      operation = std::min(command.operation, TOperation::opSubtract);
      operand = command.operand;
      return true;
    }
  }

  // Otherwise a factor, a divisor or a raw length: a number, read as StrToInt reads it.
  operation = FindOperator(line.substr(0, 1));
  std::string_view rest = line;
  rest.remove_prefix(static_cast<std::size_t>(operation != TOperation::opSet));
  const bool factor = TakesFactor(operation);
  if (!factor && (rest.empty() || rest.front() != RawTickPrefix)) return false;
  rest.remove_prefix(static_cast<std::size_t>(!factor));
  // Most numbers are a few decimal digits, read from one word of the padding on.
  static_assert(kCommandPadding >= sizeof(std::uint32_t));
  const std::uint32_t decimal = ShortDecimal({LoadWord<std::uint32_t>(rest.data()), rest.size()});
  const std::optional<std::int32_t> number =
      decimal != kNoShortDecimal ? static_cast<std::int32_t>(decimal) : StrToInt(rest);
  if (!number) return false;
  operand = *number;
  if (!factor) return operand >= 1 && operand <= MaxRawTicks;
  return operand >= (operation == TOperation::opMultiply ? 0 : 1);
}

}  // namespace quavix
