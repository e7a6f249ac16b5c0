#include "notes/command_parser.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "note_values.h"
#include "notes/int_text.h"

namespace quavix {
namespace {

// ParseCommand on a copy of the line on the heap, no longer than the line, so that a sanitizer
// sees any read past it.
bool Parse(std::string_view line, TOperation& operation, std::int32_t& operand) {
  const std::vector<char> copy(line.begin(), line.end());
  return ParseCommand(std::string_view(copy.data(), copy.size()), operation, operand);
}

struct Accepted {
  std::string line;
  TOperation operation;
  std::int32_t operand;
};

void PrintTo(const Accepted& c, std::ostream* os) { *os << testing::PrintToString(c.line); }

class ParseCommandAccepts : public testing::TestWithParam<Accepted> {};

TEST_P(ParseCommandAccepts, GivesOperationAndOperand) {
  const Accepted& c = GetParam();
  TOperation operation{};
  std::int32_t operand = -12345;
  ASSERT_TRUE(Parse(c.line, operation, operand)) << c.line;
  EXPECT_EQ(operation, c.operation) << c.line;
  EXPECT_EQ(operand, c.operand) << c.line;
}

using enum TOperation;

INSTANTIATE_TEST_SUITE_P(
    Commands, ParseCommandAccepts,
    testing::Values(Accepted{"4", opSet, 960}, Accepted{"+8.", opAdd, 720},
                    Accepted{"-64..", opSubtract, 105}, Accepted{"16.", opSet, 360},
                    Accepted{"", opSet, 0}, Accepted{"+", opAdd, 0}, Accepted{"-", opSubtract, 0},
                    Accepted{"i960", opSet, 960}, Accepted{"i1", opSet, 1},
                    Accepted{"+i30", opAdd, 30}, Accepted{"-i30", opSubtract, 30},
                    Accepted{"i+5", opSet, 5}, Accepted{"i$3C0", opSet, 960},
                    Accepted{"i0x3c0", opSet, 960}, Accepted{"i007", opSet, 7},
                    Accepted{"*0", opMultiply, 0}, Accepted{"*$10", opMultiply, 16},
                    Accepted{"*0x1f", opMultiply, 31}, Accepted{"*X1F", opMultiply, 31},
                    Accepted{"*+3", opMultiply, 3}, Accepted{"*2147483647", opMultiply, 2147483647},
                    Accepted{"/1", opDivide, 1}, Accepted{"/3", opDivide, 3},
                    Accepted{"/$7FFFFFFF", opDivide, 2147483647}));

// Numbers of 9 digits and more, which the short decimal reading leaves to the general one, and a
// number that ends at a NUL byte, as StrToInt reads it.
INSTANTIATE_TEST_SUITE_P(LongNumbers, ParseCommandAccepts,
                         testing::Values(Accepted{"*123456789", opMultiply, 123456789},
                                         Accepted{"*1234567890", opMultiply, 1234567890},
                                         Accepted{"-i000000960", opSubtract, 960},
                                         Accepted{std::string("*123\0"
                                                              "5678",
                                                              9),
                                                  opMultiply, 123}));

// Every note name with every dot suffix, against the lengths of the note values.
TEST(ParseCommand, EveryNoteWithEveryDot) {
  for (const auto& [name, plain] : test_support::kNoteValues) {
    for (std::size_t dots = 0; dots <= 2; ++dots) {
      const std::string line = std::string(name) + std::string(dots, '.');
      const std::int64_t ticks = test_support::DottedTicks(plain, dots);
      for (const auto& [prefix, operation] :
           {std::pair{"", opSet}, std::pair{"+", opAdd}, std::pair{"-", opSubtract}}) {
        TOperation got_operation{};
        std::int32_t got_operand = 0;
        ASSERT_TRUE(Parse(prefix + line, got_operation, got_operand)) << prefix + line;
        EXPECT_EQ(got_operation, operation) << prefix + line;
        EXPECT_EQ(got_operand, ticks) << prefix + line;
      }
    }
  }
}

class ParseCommandRejects : public testing::TestWithParam<std::string> {};

TEST_P(ParseCommandRejects, Line) {
  TOperation operation{};
  std::int32_t operand = 0;
  EXPECT_FALSE(Parse(GetParam(), operation, operand)) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(RawLengthsOutOfRange, ParseCommandRejects,
                         testing::Values("i961", "i0", "i-5", "i", "+i", "i$3C1", "i2147483648",
                                         "i-0"));
INSTANTIATE_TEST_SUITE_P(FactorsAndDivisors, ParseCommandRejects,
                         testing::Values("*-1", "*", "*2147483648", "*x", "*4.", "/0", "/-2", "/",
                                         "/$", "*$FFFFFFFF", "*1 ", "/000000000", "*12345678x",
                                         "*.2345678", "i000000961"));
INSTANTIATE_TEST_SUITE_P(NoSuchNote, ParseCommandRejects,
                         testing::Values("3", "128", "04", "0", "6", "-0", "+128.", "00"));
INSTANTIATE_TEST_SUITE_P(NoSuchDot, ParseCommandRejects,
                         testing::Values("4...", "4....", "4x", "4.x", "8-", "16:", "64...",
                                         "16........", "+1111111111111111"));
INSTANTIATE_TEST_SUITE_P(TakenWholeAsNoteName, ParseCommandRejects,
                         testing::Values(".", "..", "=4", "x", "I30", "+-4", "++4", "-+4", "q4",
                                         "exit", "quit", "q", ".4", "4 4", std::string("4\0", 2),
                                         std::string("\0", 1), "\xc2\xbd"));

// The grammar of a command written out plainly, with tables and scans of its own: the oracle of
// the tests below. Numbers are read by StrToInt, as the grammar reads them (int_text_test.cc tests
// it).
namespace grammar {

constexpr std::string_view kOperatorSymbols[] = {"", "+", "-", "*", "/"};
constexpr std::string_view kDotSuffixes[] = {"", ".", ".."};
constexpr std::size_t kNotes = test_support::kNoteValues.size();

// The index of the first entry equal to the text, or nothing.
template <std::size_t N>
std::optional<std::size_t> Scan(const std::string_view (&table)[N], std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i] == text) return i;
  }
  return std::nullopt;
}

// The index of the note value of that name, or kNotes for the empty text, which stands for no
// length; nothing for any other text.
std::optional<std::size_t> NoteOf(std::string_view text) {
  for (std::size_t i = 0; i < kNotes; ++i) {
    if (test_support::kNoteValues[i].name == text) return i;
  }
  if (text.empty()) return kNotes;
  return std::nullopt;
}

TOperation OperatorOf(std::string_view text) {
  return static_cast<TOperation>(Scan(kOperatorSymbols, text).value_or(0));
}

std::size_t NotePartLengthOf(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits == text.size()) return text.size();
  return digits;
}

struct Command {
  TOperation operation;
  std::int32_t operand;
  bool operator==(const Command&) const = default;
};

std::optional<Command> Parse(std::string_view line) {
  const TOperation operation = OperatorOf(line.substr(0, line.empty() ? 0 : 1));
  const std::string_view rest = operation == opSet ? line : line.substr(1);
  if (operation == opMultiply || operation == opDivide) {
    const std::optional<std::int32_t> number = StrToInt(rest);
    if (!number || *number < (operation == opMultiply ? 0 : 1)) return std::nullopt;
    return Command{operation, *number};
  }
  if (!rest.empty() && rest[0] == 'i') {
    const std::optional<std::int32_t> number = StrToInt(rest.substr(1));
    if (!number || *number < 1 || *number > 960) return std::nullopt;
    return Command{operation, *number};
  }
  const std::size_t n = NotePartLengthOf(rest);
  const std::optional<std::size_t> note = NoteOf(rest.substr(0, n));
  if (!note) return std::nullopt;
  const std::optional<std::size_t> dot = Scan(kDotSuffixes, rest.substr(n));
  if (!dot) return std::nullopt;
  const std::int64_t ticks = *note == kNotes ? 0 : test_support::kNoteValues[*note].ticks;
  return Command{operation, static_cast<std::int32_t>(test_support::DottedTicks(ticks, *dot))};
}

}  // namespace grammar

// Every text of up to `longest` characters from the alphabet, the empty one first.
std::vector<std::string> TextsOf(std::string_view alphabet, std::size_t longest) {
  std::vector<std::string> texts = {""};
  for (std::size_t begin = 0; texts[begin].size() < longest; ++begin) {
    const std::string shorter = texts[begin];
    for (const char ch : alphabet) texts.push_back(shorter + ch);
  }
  return texts;
}

// The characters of the note names, the dot, the raw-length letter and the operators, and bytes
// that are none of them (a NUL and one above 127 among them).
const std::string kAlphabet = std::string("0123468.i+-*/x\xff") + '\0';

TEST(FindOperator, TakesOnlyTheFourSymbolsAndOnlyAlone) {
  EXPECT_EQ(FindOperator(""), opSet);
  for (int code = 0; code < 256; ++code) {
    const std::string text(1, static_cast<char>(code));
    EXPECT_EQ(FindOperator(text), grammar::OperatorOf(text)) << code;
    EXPECT_EQ(FindOperator(text + text), opSet) << code;
  }
  EXPECT_EQ(FindOperator("+"), opAdd);
  EXPECT_EQ(FindOperator("/"), opDivide);
}

TEST(NotePartLength, SplitsLeadingDigitsFromTheRest) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0},   {"4", 1},   {"16", 2},  {"16.", 2},  {"4..", 1},    {"..", 2},
      {"x4", 2}, {"4x4", 1}, {"128", 3}, {"128.", 3}, {"12345.", 5}, {"1234567", 7}};
  for (const auto& [text, length] : cases) EXPECT_EQ(NotePartLength(text), length) << text;
  for (const std::string& text : TextsOf(kAlphabet, 4)) {
    ASSERT_EQ(NotePartLength(text), grammar::NotePartLengthOf(text))
        << testing::PrintToString(text);
  }
}

TEST(FindNote, FindsExactlyTheNoteNames) {
  EXPECT_EQ(FindNote("1"), 0u);
  EXPECT_EQ(FindNote("64"), 6u);
  EXPECT_EQ(FindNote(""), 7u);
  for (const std::string& text : TextsOf(kAlphabet, 3)) {
    ASSERT_EQ(FindNote(text), grammar::NoteOf(text).value_or(kNoNote))
        << testing::PrintToString(text);
  }
}

TEST(FindDot, FindsExactlyTheDotSuffixes) {
  EXPECT_EQ(FindDot(""), 0u);
  EXPECT_EQ(FindDot("."), 1u);
  EXPECT_EQ(FindDot(".."), 2u);
  for (const std::string& text : TextsOf(kAlphabet, 3)) {
    ASSERT_EQ(FindDot(text), grammar::Scan(grammar::kDotSuffixes, text).value_or(kNoDot))
        << testing::PrintToString(text);
  }
}

// Every text of up to four characters after each operator and raw-length letter, as the grammar
// reads it.
TEST(ParseCommand, ReadsEveryShortLineAsTheGrammar) {
  for (const std::string& text : TextsOf(kAlphabet, 4)) {
    for (const std::string prefix : {"", "+", "-", "*", "/", "i", "-i"}) {
      const std::string line = prefix + text;
      TOperation operation{};
      std::int32_t operand = -1;
      const bool accepted = Parse(line, operation, operand);
      const std::optional<grammar::Command> expected = grammar::Parse(line);
      ASSERT_EQ(accepted, expected.has_value()) << testing::PrintToString(line);
      if (accepted) {
        EXPECT_EQ((grammar::Command{operation, operand}), *expected)
            << testing::PrintToString(line);
      }
    }
  }
}

}  // namespace
}  // namespace quavix
