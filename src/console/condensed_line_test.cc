/*
 * Checks that condensing a line gives the expected few bytes however the line is cut into chunks,
 * and that those bytes get the same answer as the whole line. The table tests go through
 * ExpectCondensed, which feeds each line at several chunk sizes, while the line end test calls
 * CondenseLinePart directly to see how many bytes it used. The last tests parse both forms of a
 * line with the routines of the command loop and compare the results.
 */
#include "console/condensed_line.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_loop.h"
#include "notes/command_parser.h"

namespace quavix {
namespace {

using namespace std::string_literals;

// The condensed text of `line`, which has no line end, fed in chunks of `chunk_size` bytes.
std::string Condense(std::string_view line, std::size_t chunk_size) {
  // One CondensedLine serves for all chunks of the line, since its count of zeros and its digit
  // flag must carry over when a run is cut between two calls.
  CondensedLine condensed;
  for (std::size_t at = 0; at < line.size(); at += chunk_size) {
    EXPECT_EQ(CondenseLinePart(line.substr(at, chunk_size), false, condensed),
              std::string_view::npos);
  }
  return std::string(condensed.Text());
}

// The small sizes cut runs of zeros between calls, 63 to 65 lie around the 64 bits of a mask of
// line marks, and 1000 takes every line of these tables in one call.
constexpr std::size_t kChunkSizes[] = {1, 2, 3, 63, 64, 65, 1000};

struct Case {
  std::string line;
  std::string condensed;
};

void ExpectCondensed(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    for (const std::size_t size : kChunkSizes) {
      EXPECT_EQ(Condense(c.line, size), c.condensed)
          << testing::PrintToString(c.line.substr(0, 80)) << " in chunks of " << size;
    }
  }
}

// Blanks join what they separate: "4", 300 spaces and "q" become "4q", which is not the quit word
// "q".
TEST(CondenseLinePart, DropsBlanksAndCarriageReturns) {
  ExpectCondensed({
      {"", ""},
      {"4", "4"},
      {std::string(200, ' ') + "4", "4"},
      {"+" + std::string(130, '\t') + "8.", "+8."},
      {"\r4 \r\t.\r", "4."},
      {std::string(100, ' ') + "q" + std::string(100, ' '), "q"},
      {" e x\ti\rt ", "exit"},
      {"4" + std::string(300, ' ') + "q", "4q"},
  });
}

// Blanks and carriage returns do not end a run of zeros. In "*-000\r0 00", 70 spaces and "07"
// there are seven zeros in one run, of which two stay, giving "*-007". A NUL byte is no
// hexadecimal digit, so a new run starts after it; the s suffix keeps the literal from ending at
// that byte.
TEST(CondenseLinePart, KeepsAtMostTwoOfTheLeadingZerosOfANumber) {
  ExpectCondensed({
      {"0", "0"},
      {"00", "00"},
      {"000", "00"},
      {"i" + std::string(200, '0') + "30", "i0030"},
      {"*000", "*00"},
      {"$000", "$00"},
      {"0x000", "0x00"},
      {"i-0000", "i-00"},
      // "0x1f" would read as a number; the zeros before the x are kept as two.
      {"00x1f", "00x1f"},
      {"000x1f", "00x1f"},
      // Zeros after a digit are digits of the number.
      {"0xa000", "0xa000"},
      {"*1000", "*1000"},
      {"*1 0 0 0", "*1000"},
      {"0a000", "0a000"},
      {"*0 0 0 5", "*005"},
      {"*-000\r0 00" + std::string(70, ' ') + "07", "*-007"},
      {"4\0"s + std::string(100, '0'), "4\0"s + "00"},
      {"i00300", "i00300"},
  });
}

// Dropped bytes take no room: "+i-0x", two of the 100 zeros and "FFFFFFFF" make 15 bytes, and the
// first zero after them is the 16th and last. In the case before, "y" fills the last place and "z"
// is lost.
TEST(CondenseLinePart, KeepsNoMoreThanOneByteMoreThanTheLongestCommand) {
  const std::string kept(kLongestCommand + 1, 'x');
  ExpectCondensed({
      {std::string(kLongestCommand, 'x'), std::string(kLongestCommand, 'x')},
      {std::string(1000, 'x'), kept},
      {std::string(kLongestCommand, 'x') + std::string(100, ' ') + "yz", kept.substr(1) + "y"},
      {"+i-0x" + std::string(100, '0') + "FFFFFFFF" + std::string(500, '0'), "+i-0x00FFFFFFFF0"},
  });
}

// The count includes the line end: 100 blanks, "4" and a line feed make 102, whatever follows. A
// full text does not stop the search, so 200 times "x" and a line feed use 201 bytes. Character 26
// is kept as an ordinary byte unless the flag is set. The literals are split after \x1a because
// the 8 would otherwise be read as part of the escape.
TEST(CondenseLinePart, StopsAtTheLineEnd) {
  struct EndCase {
    std::string chunk;
    bool ctrl_z;
    std::size_t used;
    std::string condensed;
  };
  const std::string blanks(100, ' ');
  const std::vector<EndCase> cases = {
      {"4\n8", false, 2, "4"},
      {blanks + "4\n" + std::string(100, '\n'), false, 102, "4"},
      {"4\n" + std::string(100, '8') + "\n", false, 2, "4"},
      {"\n", false, 1, ""},
      {blanks + "4\n8\n", false, 102, "4"},
      {blanks + "\n" + blanks, false, 101, ""},
      {"4\x1a"
       "8\n",
       false, 4,
       "4\x1a"
       "8"},
      {"4\x1a"
       "8\n",
       true, 2, "4"},
      {blanks + "\x1a", true, 101, ""},
      {std::string(200, 'x') + "\n", false, 201, std::string(kLongestCommand + 1, 'x')},
      {"4" + blanks, false, std::string_view::npos, "4"},
  };
  for (const EndCase& c : cases) {
    CondensedLine line;
    EXPECT_EQ(CondenseLinePart(c.chunk, c.ctrl_z, line), c.used)
        << testing::PrintToString(c.chunk.substr(0, 80));
    EXPECT_EQ(line.Text(), c.condensed) << testing::PrintToString(c.chunk.substr(0, 80));
  }
}

// What the command loop makes of a line: quit, a command, or a syntax error.
struct Answer {
  bool quit = false;
  bool accepted = false;
  TOperation operation = TOperation::opSet;
  std::int32_t operand = 0;
  // Compares all four fields, so a field that does not matter for an answer must hold the same
  // value on both sides.
  bool operator==(const Answer&) const = default;
};

Answer AnswerOf(std::string_view line) {
  std::string room;
  const std::string_view command = RemoveBlanks(line, room);
  Answer answer;
  // The order is that of RunCommandLoop: the text is parsed first, and only one that fails is
  // tested as a quit word.
  answer.accepted = ParseCommand(command, answer.operation, answer.operand);
  if (!answer.accepted) answer.quit = IsQuitCommand(command);
  // The loop does not use the operand of a line that fails, so whatever the parser left there must
  // not make two answers differ.
  if (!answer.accepted) answer.operand = 0;
  return answer;
}

// Lines given here must hold no line end, as the rest would be ignored, and no carriage return,
// which condensing drops but RemoveBlanks keeps.
Answer AnswerOfCondensed(std::string_view line) {
  CondensedLine condensed;
  CondenseLinePart(line, false, condensed);
  return AnswerOf(condensed.Text());
}

// The bound is no larger than it must be: the longest command is one.
TEST(CondensedLine, TheLongestCommandIsACommand) {
  const std::string longest = "+i-0x00FFFFFFFF";
  ASSERT_EQ(longest.size(), kLongestCommand);
  const Answer answer = AnswerOf(longest);
  EXPECT_TRUE(answer.accepted);
  // FFFFFFFF is -1 in 32 bits, and the minus sign before it makes that 1.
  EXPECT_EQ(answer.operand, 1);
}

// Only the equality of the two answers is checked, not which answer it is. With 5000 zeros, "i",
// zeros, "3" and zeros condenses to "i003" and 12 zeros, 16 bytes that are no command, just like
// the whole line. The pairs around 2147483647 and 2147483648 check that dropping zeros does not
// move the limits of a number.
TEST(CondensedLine, HasTheAnswerOfTheWholeLine) {
  const std::string zeros(5000, '0');
  const std::string blanks(5000, ' ');
  const std::vector<std::string> lines = {
      "4",
      blanks + "4",
      "+" + blanks + "8.",
      "*" + zeros + "4",
      "i" + zeros + "30",
      "i" + zeros + "3" + zeros,
      "+i-0x" + zeros + "FFFFFFFF",
      "+i-0x" + zeros + "FFFFFFFF0",
      "*-0x" + zeros + "FFFFFFFF",
      "/$" + zeros + "7fffffff",
      "/" + zeros + "2147483647",
      "/" + zeros + "2147483648",
      "*-" + zeros + "2147483648",
      zeros + "x1f",
      "*" + zeros + "x1f",
      "*00x1f",
      "*0x1f",
      "*0x" + zeros + "1f",
      "*4\0"s + blanks + "x",
      "i30\0"s + zeros,
      "i30" + blanks + "\0"s + std::string(5000, 'x'),
      "4\0"s,
      "q" + blanks,
      blanks + "q" + blanks,
      "qu it" + blanks,
      "4" + blanks + "q",
      std::string(5000, 'x'),
      "16" + blanks + "..",
      "*" + std::string(kLongestCommand, '1'),
  };
  for (const std::string& line : lines) {
    EXPECT_EQ(AnswerOfCondensed(line), AnswerOf(line))
        << testing::PrintToString(line.substr(0, 40)) << " of " << line.size() << " bytes";
  }
}

}  // namespace
}  // namespace quavix
