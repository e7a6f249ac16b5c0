#include "notes/command_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavix {
namespace {

// ParseCommand on a copy of the line followed by the padding that it may read, filled in turn
// with bytes that could pass for a part of a command: the result must not depend on them. The
// copy is on the heap and no longer than that, so that a sanitizer sees any read past it.
bool Parse(std::string_view line, TOperation& operation, std::int32_t& operand) {
  bool accepted = false;
  bool first = true;
  for (const char filler : {'\0', '4', '.', '6', '\xff'}) {
    std::vector<char> padded(line.begin(), line.end());
    padded.resize(line.size() + kCommandPadding, filler);
    TOperation got_operation = TOperation::opSet;
    std::int32_t got_operand = -12345;
    const bool got =
        ParseCommand(std::string_view(padded.data(), line.size()), got_operation, got_operand);
    if (first) {
      accepted = got;
      operation = got_operation;
      operand = got_operand;
      first = false;
      continue;
    }
    EXPECT_EQ(got, accepted) << testing::PrintToString(std::string(line)) << " padded with "
                             << int{filler};
    if (got && accepted) {
      EXPECT_EQ(got_operation, operation) << testing::PrintToString(std::string(line));
      EXPECT_EQ(got_operand, operand) << testing::PrintToString(std::string(line));
    }
  }
  return accepted;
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

// Every note name with every dot suffix, against the table of operands.
TEST(ParseCommand, EveryNoteWithEveryDot) {
  struct Row {
    std::string name;
    std::int32_t plain, dotted, double_dotted;
  };
  const Row rows[] = {{"1", 3840, 5760, 6720}, {"2", 1920, 2880, 3360}, {"4", 960, 1440, 1680},
                      {"8", 480, 720, 840},    {"16", 240, 360, 420},   {"32", 120, 180, 210},
                      {"64", 60, 90, 105}};
  for (const Row& row : rows) {
    const std::pair<std::string, std::int32_t> forms[] = {
        {row.name, row.plain}, {row.name + ".", row.dotted}, {row.name + "..", row.double_dotted}};
    for (const auto& [line, ticks] : forms) {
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

TEST(FindOperator, TakesOnlyTheFourSymbols) {
  EXPECT_EQ(FindOperator(""), opSet);
  EXPECT_EQ(FindOperator("+"), opAdd);
  EXPECT_EQ(FindOperator("-"), opSubtract);
  EXPECT_EQ(FindOperator("*"), opMultiply);
  EXPECT_EQ(FindOperator("/"), opDivide);
  EXPECT_EQ(FindOperator("x"), opSet);
  EXPECT_EQ(FindOperator("4"), opSet);
}

TEST(NotePartLength, SplitsLeadingDigitsFromTheRest) {
  const std::pair<std::string_view, std::size_t> cases[] = {
      {"", 0}, {"4", 1}, {"16", 2}, {"16.", 2}, {"4..", 1}, {"..", 2}, {"x4", 2}, {"4x4", 1}};
  for (const auto& [text, length] : cases) EXPECT_EQ(NotePartLength(text), length) << text;
}

TEST(FindNoteAndDot, IndexIntoTheirTables) {
  EXPECT_EQ(FindNote("1"), 0u);
  EXPECT_EQ(FindNote("64"), 6u);
  EXPECT_EQ(FindNote(""), 7u);
  EXPECT_EQ(FindNote("128"), std::nullopt);
  EXPECT_EQ(FindDot(""), 0u);
  EXPECT_EQ(FindDot(".."), 2u);
  EXPECT_EQ(FindDot("..."), std::nullopt);
}

// The index of the first entry of the table equal to the text.
template <typename Table>
std::optional<std::size_t> ScanTable(const Table& table, std::string_view text) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] == text) return i;
  }
  return std::nullopt;
}

// Every text of up to five characters from the digits, the dot, a letter and the bytes 0 and
// 255, after each operator of a length: the operand is the one that splitting the text into the
// note name and the dot suffix and looking both up gives, or there is none.
TEST(ParseCommand, NotePartsAsSplittingAndLookingUpGiveThem) {
  const std::string alphabet = std::string("0123456789.x\xff") + '\0';
  std::vector<std::string> texts = {""};
  for (std::size_t begin = 0; texts.back().size() < 5; ++begin) {
    const std::string shorter = texts[begin];
    for (const char ch : alphabet) texts.push_back(shorter + ch);
  }
  for (const std::string& text : texts) {
    const std::size_t name_length = NotePartLength(text);
    const std::optional<std::size_t> note = FindNote(std::string_view(text).substr(0, name_length));
    const std::optional<std::size_t> dot = FindDot(std::string_view(text).substr(name_length));
    for (const std::string prefix : {"", "+", "-"}) {
      TOperation operation{};
      std::int32_t operand = -1;
      const bool accepted = Parse(prefix + text, operation, operand);
      ASSERT_EQ(accepted, note && dot) << testing::PrintToString(prefix + text);
      if (accepted) {
        EXPECT_EQ(operation, FindOperator(prefix)) << testing::PrintToString(prefix + text);
        EXPECT_EQ(operand, NoteTicks[*note] * DotNumerators[*dot] / DotDenominators[*dot])
            << testing::PrintToString(prefix + text);
      }
    }
  }
}

TEST(FindOperator, AgreesWithAScanOfTheSymbolsForEveryCharacter) {
  for (int code = 0; code < 256; ++code) {
    const std::string text(1, static_cast<char>(code));
    EXPECT_EQ(FindOperator(text),
              static_cast<TOperation>(ScanTable(OperatorSymbols, text).value_or(0)))
        << code;
    EXPECT_EQ(FindOperator(text + text), opSet) << code;
  }
}

}  // namespace
}  // namespace quavix
