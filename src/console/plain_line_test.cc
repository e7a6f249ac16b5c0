#include "console/plain_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavix {
namespace {

// The keys of a Linux terminal as a shell leaves it.
constexpr PlainKeys kKeys{0x7F, 0x15, 0x17, 0x04};

// What keys gave, split wherever the reads fell: each line handed on (a '\n' after a whole one,
// a '|' after a head cut off), "<end>" at the end of input, and the echo.
struct Typed {
  std::string lines;
  std::string echo;
};

Typed Type(PlainLine& line, const std::vector<std::string>& reads) {
  Typed typed;
  for (std::string_view keys : reads) {
    while (!keys.empty()) {
      const PlainFed fed = FeedPlainKeys(line, keys, typed.echo);
      EXPECT_LE(fed.taken, keys.size());
      keys.remove_prefix(fed.taken);
      if (fed.kind == PlainFed::kEnd) {
        typed.lines += "<end>";
        return typed;
      }
      if (fed.kind == PlainFed::kMore) {
        EXPECT_TRUE(keys.empty()) << "kMore with keys left";
        continue;
      }
      typed.lines += line.text;
      typed.lines += fed.kind == PlainFed::kLine ? '\n' : '|';
      NextPlainLine(line, fed.kind);
    }
  }
  return typed;
}

Typed Type(const std::vector<std::string>& reads, bool echo = true, std::size_t cap = 64) {
  PlainLine line;
  line.keys = kKeys;
  line.echo = echo;
  line.cap = cap;
  return Type(line, reads);
}

// The echo that takes `columns` columns off the screen.
std::string Back(int columns) {
  std::string erase;
  for (int i = 0; i < columns; ++i) erase += "\b \b";
  return erase;
}

struct Case {
  const char* name;
  std::vector<std::string> reads;
  std::string lines;
  std::string echo;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Keys : public ::testing::TestWithParam<Case> {};

TEST_P(Keys, GiveTheLinesAndTheEchoOfALinuxTerminal) {
  const Case& c = GetParam();
  const Typed typed = Type(c.reads);
  EXPECT_EQ(typed.lines, c.lines);
  EXPECT_EQ(typed.echo, c.echo);
  // Without echo the same lines come, and nothing is shown.
  const Typed quiet = Type(c.reads, false);
  EXPECT_EQ(quiet.lines, c.lines);
  EXPECT_EQ(quiet.echo, "");
}

INSTANTIATE_TEST_SUITE_P(
    PlainLine, Keys,
    ::testing::Values(
        Case{"LineEnds",
             {"4\r+8\n*2\r\n/3\n\r-4\r\r"},
             "4\n+8\n*2\n/3\n\n-4\n\n",
             "4\n+8\n*2\n/3\n\n-4\n\n"},
        // A LF right after a CR that ended a line is dropped, also in the next read.
        Case{"CrThenLfInTheNextRead", {"4\r", "\n+8\r", "\n"}, "4\n+8\n", "4\n+8\n"},
        Case{"LfAfterAnEditedCrIsALine", {"4\r\x7f\n"}, "4\n\n", "4\n\n"},
        Case{"EraseTakesTheLastCharacter", {"4x\x7f\r"}, "4\n", "4x\b \b\n"},
        Case{"EraseOnAnEmptyLineDoesNothing",
             {"\x7f\x7f"
              "4\r"},
             "4\n",
             "4\n"},
        Case{"EraseTakesAUtf8CharacterWhole",
             {"4\xc3\xa9\xe2\x82\xac\x7f\x7f\r"},
             "4\n",
             "4\xc3\xa9\xe2\x82\xac\b \b\b \b\n"},
        Case{"EraseTakesAStrayByteAlone",
             {"4\x80\x80\x80\x80\x7f\r"},
             "4\x80\x80\x80\n",
             "4\x80\x80\x80\x80\n"},
        Case{"ControlBytesShowAsCaretAndLetter",
             {"4\x01\x1b[A\x7f\x7f\x7f\r"},
             "4\x01\n",
             "4^A^[[A\b \b\b \b\b \b\b \b\n"},
        Case{"EraseAfterAControlByteTakesTwoColumns", {"4\x02\x7f\r"}, "4\n", "4^B\b \b\b \b\n"},
        Case{"TabIsErasedToWhereItBegan", {"ab\tc\x7f\x7f\r"}, "ab\n", "ab\tc" + Back(7) + "\n"},
        Case{"BackspaceIsACharacterWhereEraseIsDel", {"4\b\r"}, "4\b\n", "4^H\n"},
        Case{"KillTakesTheLine",
             {"+8.\x15"
              "4\r"},
             "4\n",
             "+8.\b \b\b \b\b \b4\n"},
        Case{"KillWithATab",
             {"\t4\x15\r"},
             "\n",
             "\t4\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\n"},
        Case{"WordEraseTakesTheLastWordAndWhatFollowsIt",
             {"+8 i30. \x17\r"},
             "+8 \n",
             "+8 i30. \b \b\b \b\b \b\b \b\b \b\n"},
        // A word is letters, digits, '_' and characters beyond ASCII, as Linux has it.
        Case{"WordEraseStopsAfterAWord", {"4 +8\x17\r"}, "4 +\n", "4 +8" + Back(1) + "\n"},
        Case{"WordEraseTwiceTakesTwoWords", {"4 +8\x17\x17\r"}, "\n", "4 +8" + Back(4) + "\n"},
        Case{"WordEraseTakesUtf8Words",
             {"a \xc3\xa9t\xc3\xa9\x17\r"},
             "a \n",
             "a \xc3\xa9t\xc3\xa9" + Back(3) + "\n"},
        Case{"EndKeyAtTheStartEnds",
             {"4\r\x04"
              "8\r"},
             "4\n<end>",
             "4\n"},
        Case{"EndKeyElsewhereDoesNothing", {"4\x04\r\x04"}, "4\n<end>", "4\n"},
        Case{"EndKeyAfterAnEraseToTheStartEnds", {"4\x7f\x04"}, "<end>", "4\b \b"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Keys that the terminal has not set edit nothing: they are bytes of the line.
TEST(PlainLine, KeysNotSetAreBytesOfTheLine) {
  PlainLine line;
  line.keys = {kNoKey, kNoKey, kNoKey, kNoKey};
  const Typed typed = Type(line, {"\x7f\x15\x17\x04\r"});
  EXPECT_EQ(typed.lines, "\x7f\x15\x17\x04\n");
  EXPECT_EQ(typed.echo, "^?^U^W^D\n");
}

// A line longer than the cap comes whole in pieces: its head, without a line end, then the rest;
// the end-of-file key after a cut is no end of input, and an erase takes only what is held.
TEST(PlainLine, LongLineComesWholeInPieces) {
  const std::string line(10, 'x');
  Typed typed = Type({line + "\x04\r"}, true, 4);
  EXPECT_EQ(typed.lines, "xxxx|xxxx|xx\n");
  EXPECT_EQ(typed.echo, line + "\n");
  typed = Type({"abcdef\x15\x7fg\r"}, true, 4);
  EXPECT_EQ(typed.lines, "abcd|g\n");
  EXPECT_EQ(typed.echo, "abcdef\b \b\b \bg\n");
  // The next line starts at column 0 with nothing cut.
  typed = Type({"abcdef\r\t\x7f\x04"}, true, 4);
  EXPECT_EQ(typed.lines, "abcd|ef\n<end>");
}

// The lines do not depend on where the reads fall.
TEST(PlainLine, LinesDoNotDependOnTheReads) {
  const std::string keys =
      "4\r\n+8\x7f"
      "16\r\r\n\x17x y\x15z\t\x7f\n\xc3\xa9\r";
  const Typed whole = Type({keys});
  std::vector<std::string> bytes;
  for (const char ch : keys) bytes.emplace_back(1, ch);
  const Typed split = Type(bytes);
  EXPECT_EQ(split.lines, whole.lines);
  EXPECT_EQ(split.echo, whole.echo);
  EXPECT_EQ(whole.lines, "4\n+16\n\nz\n\xc3\xa9\n");
}

}  // namespace
}  // namespace quavix
