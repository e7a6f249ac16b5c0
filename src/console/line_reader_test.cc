#include "console/line_reader.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/condensed_line.h"
#include "console/system_interface.h"
#include "fake_system.h"
#include "note_values.h"

namespace quavix {
namespace {

// A line as ReadLine hands it out: its text and whether it holds a blank.
using Line = std::pair<std::string, bool>;

Line WithBlankFlag(std::string text) {
  const bool has_blank = text.find_first_of(" \t") != std::string::npos;
  return {std::move(text), has_blank};
}

bool IsLineEnd(char ch) { return test_support::IsLineEnd(ch, os::kCtrlZEndsLine); }

// Reads `input`, served in reads of `sizes` (in turn; none means reads of one byte), to its end,
// and checks on the way that the reader reads no further than each line needs: up to the read
// that brings its line end, or to the end of input for a last line without one. The end of input
// is read once and handed out once; a call after it reads anew.
std::vector<Line> ReadAll(std::string_view input, const std::vector<std::size_t>& sizes) {
  fake_os::System system;
  system.input = input;
  system.read_sizes = sizes;
  fake_os::Serve(&system);
  std::vector<Line> lines;
  std::size_t line_end = 0;  // where the end of the next line lies in `input`
  std::string_view line;
  bool has_blank = false;
  LineResult result = LineResult::kLine;
  while ((result = ReadLine(line, has_blank)) == LineResult::kLine) {
    lines.emplace_back(std::string(line), has_blank);
    while (line_end < input.size() && !IsLineEnd(input[line_end])) ++line_end;
    const std::size_t read = input.size() - system.input.size();
    if (line_end < input.size()) {
      EXPECT_TRUE(read > line_end && read - system.last_read <= line_end)
          << "line " << lines.size() << " ends at byte " << line_end << ", but " << read
          << " bytes are read, " << system.last_read << " of them by the last read";
      EXPECT_EQ(system.reads_at_end, 0u) << "line " << lines.size();
    } else {
      EXPECT_EQ(system.reads_at_end, 1u) << "the last line, without a line end";
    }
    ++line_end;
  }
  EXPECT_EQ(result, LineResult::kEnd);
  EXPECT_TRUE(system.input.empty()) << "input left at the end";
  EXPECT_EQ(system.reads_at_end, 1u) << "reads at the end of input";
  EXPECT_EQ(ReadLine(line, has_blank), LineResult::kEnd) << "after the end of input";
  EXPECT_EQ(system.reads_at_end, 2u) << "a call after the end of input reads anew";
  fake_os::Serve(nullptr);
  return lines;
}

struct Case {
  std::string name;
  std::string input;
  std::vector<std::string> lines;
  // The lines where Ctrl-Z ends a line, where they differ.
  std::optional<std::vector<std::string>> ctrl_z_lines = std::nullopt;
  // Reads that this input needs, besides those that every input is read in.
  std::vector<std::size_t> sizes = {};
};

// Reads of one byte, of a few bytes, around the width of the marks, and as large as can be.
const std::vector<std::vector<std::size_t>> kEveryInputsReads = {
    {}, {2}, {3, 1, 7}, {63}, {64}, {65}, {std::size_t{1} << 20}};

constexpr std::size_t kBlock = std::size_t{64} * 1024;  // the most that one read takes in

// Reads each input in every kind of read, and in the reads that it names, and compares the lines.
void ExpectLines(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::vector<std::string>& texts =
        os::kCtrlZEndsLine && c.ctrl_z_lines ? *c.ctrl_z_lines : c.lines;
    std::vector<Line> want;
    want.reserve(texts.size());
    for (const std::string& text : texts) want.push_back(WithBlankFlag(text));
    std::vector<std::vector<std::size_t>> reads = kEveryInputsReads;
    if (!c.sizes.empty()) reads.push_back(c.sizes);
    for (const std::vector<std::size_t>& sizes : reads) {
      SCOPED_TRACE(c.name + ", reads of " + testing::PrintToString(sizes));
      const std::vector<Line> got = ReadAll(c.input, sizes);
      if (c.input.size() < 100) {
        EXPECT_EQ(got, want) << testing::PrintToString(c.input);
      } else {
        EXPECT_TRUE(got == want) << "(too long to print)";
      }
    }
  }
}

TEST(ReadLine, SplitsAtLineFeeds) {
  ExpectLines({
      {"no input", "", {}},
      {"one empty line", "\n", {""}},
      {"empty lines", "\n\n\na\n\nb\n", {"", "", "", "a", "", "b"}},
      {"two lines", "4\n+8.\n", {"4", "+8."}},
      {"a last line without line end", "4\n+8.", {"4", "+8."}},
      {"a last line of one byte", "4\nq", {"4", "q"}},
      {"bytes of every kind",
       std::string("4\0x\n\xff\x80\n", 7),
       {std::string("4\0x", 3), "\xff\x80"}},
  });
}

TEST(ReadLine, DropsCarriageReturns) {
  ExpectLines({
      {"CRLF line ends", "4\r\n+ 8\r\n\r\n", {"4", "+ 8", ""}, std::nullopt, {2, 3}},
      {"a CRLF line end cut by the read", "ab\r\ncd\r\n", {"ab", "cd"}, std::nullopt, {3, 1, 4}},
      {"lone carriage returns", "\r4\r.\r\n", {"4."}},
      {"lines of carriage returns", "\r\n\r\r\n", {"", ""}},
      {"a carriage return without a line end", "q\r", {"q"}},
      {"only a carriage return", "\r", {""}},
  });
}

TEST(ReadLine, TellsWhetherTheLineHoldsABlank) {
  ExpectLines({
      {"blanks", " 4 \t\n\t\n8\n", {" 4 \t", "\t", "8"}},
      {"blanks beside carriage returns", "a b\r\n\r \n \r\t\r\n", {"a b", " ", " \t"}},
      {"carriage returns are no blanks", "x\r\r\n1\r\ny\rz\n", {"x", "1", "yz"}},
  });
}

TEST(ReadLine, EndsALineAtCtrlZWhereTheBuildSaysSo) {
  ExpectLines({
      {"Ctrl-Z",
       "4\x1a"
       "8\n",
       {"4\x1a"
        "8"},
       {{"4", "8"}}},
      {"Ctrl-Z before a CRLF", "4\x1a\r\n", {"4\x1a"}, {{"4", ""}}},
      {"Ctrl-Z at the end", "9\n\x1a", {"9", "\x1a"}, {{"9", ""}}},
  });
}

// Line ends, carriage returns and blanks at either side of the edge of the marks: a line of n
// bytes first, then a short one.
TEST(ReadLine, HandsOutLinesAcrossTheEdgeOfTheMarks) {
  std::vector<Case> cases;
  for (std::size_t n = 60; n <= 68; ++n) {
    const std::string x(n, 'x');
    cases.push_back({"a line of " + std::to_string(n) + " bytes", x + "\n4\n", {x, "4"}});
    cases.push_back({"a CRLF line of " + std::to_string(n) + " bytes", x + "\r\n4\r\n", {x, "4"}});
    const std::string blank_last = x.substr(1) + " ";
    cases.push_back({"a blank as the last of " + std::to_string(n) + " bytes",
                     blank_last + "\n4\n",
                     {blank_last, "4"}});
  }
  // Short lines, then a CRLF whose carriage return is the last byte of the first marks and whose
  // line feed is the first of the next.
  cases.push_back({"short lines",
                   "1\n22\n333\n" + std::string(54, '4') + "\r\n5 5\n6\n",
                   {"1", "22", "333", std::string(54, '4'), "5 5", "6"}});
  ExpectLines(cases);
}

TEST(ReadLine, HandsOutLinesAcrossBlocks) {
  const std::string longest_held(kLongestHeldLine, 'y');
  std::string hundreds;
  std::vector<std::string> hundreds_lines;
  for (int i = 0; i < 700; ++i) {
    hundreds_lines.push_back(std::string(98, 'a') + (i % 2 == 0 ? " " : "a"));
    hundreds += hundreds_lines.back() + "\n";
  }
  // Short lines, then one whose carriage return is the last byte of the first block.
  std::string before_cr;
  std::vector<std::string> before_cr_lines;
  while (before_cr.size() < kBlock - 200) {
    before_cr_lines.emplace_back(99, 'b');
    before_cr += before_cr_lines.back() + "\n";
  }
  before_cr_lines.emplace_back(kBlock - 1 - before_cr.size(), 'c');
  before_cr += before_cr_lines.back() + "\r\n4\n";
  before_cr_lines.emplace_back("4");
  std::string crs;
  for (std::size_t i = 0; i < kLongestHeldLine / 2; ++i) crs += "z\r";
  ExpectLines({
      {"the longest line held",
       longest_held + "\n4\n",
       {longest_held, "4"},
       std::nullopt,
       {kLongestHeldLine - 1, kLongestHeldLine + 1}},
      {"the longest line held, half of it carriage returns",
       crs + "\n4\n",
       {std::string(kLongestHeldLine / 2, 'z'), "4"}},
      {"the longest line held, last and without line end",
       "1\n" + longest_held,
       {"1", longest_held}},
      {"lines across the end of a block", hundreds, hundreds_lines},
      {"a CRLF cut by the end of a block", before_cr, before_cr_lines},
  });
}

// A line longer than kLongestHeldLine is handed out condensed, wherever the reads and the blocks
// cut it: blanks and carriage returns dropped, leading zeros kept as two, and no more bytes than
// the longest command and one.
TEST(ReadLine, HandsOutTheCondensedTextOfALongerLine) {
  std::string hundreds;
  std::vector<std::string> hundreds_lines = {"4", "+8."};
  for (int i = 0; i < 100; ++i) {
    hundreds_lines.emplace_back(i % 2 == 0 ? "1 6" : "i30");
    hundreds += hundreds_lines.back() + "\n";
  }
  const std::string blanks(2 * kBlock + 5, ' ');
  const std::string kept(kLongestCommand + 1, 'x');
  const std::string nuls(2 * kBlock, '\0');
  std::string eight_lines;
  for (std::size_t i = 0; i < 8; ++i) {
    eight_lines += std::string(kLongestHeldLine + 40 * i, '\t') + "+4\n";
  }
  std::string tabs_and_crs;
  for (std::size_t i = 0; i < kBlock; ++i) tabs_and_crs += i % 3 == 0 ? '\r' : '\t';
  const std::vector<std::size_t> around_held = {kLongestHeldLine - 1, kLongestHeldLine,
                                                kLongestHeldLine + 1};
  ExpectLines({
      {"one byte more than the longest line held",
       std::string(kLongestHeldLine + 1, 'x') + "\n4\n",
       {kept, "4"},
       std::nullopt,
       around_held},
      {"the longest line held of blanks, then 4",
       std::string(kLongestHeldLine - 1, ' ') + "4\n",
       {std::string(kLongestHeldLine - 1, ' ') + "4"}},
      {"one blank more",
       std::string(kLongestHeldLine, ' ') + "4\n",
       {"4"},
       std::nullopt,
       around_held},
      {"blanks across blocks, then 4 and short lines",
       blanks + "4\n+8.\n" + hundreds,
       hundreds_lines,
       std::nullopt,
       {kBlock - 1}},
      {"a line longer than a block",
       std::string(kBlock + 4464, 'y') + "\n4\n",
       {std::string(kLongestCommand + 1, 'y'), "4"},
       std::nullopt,
       {kBlock, kBlock - 1}},
      {"a CRLF cut by the end of a block",
       std::string(kBlock - 1, 'c') + "\r\n4\n",
       {std::string(kLongestCommand + 1, 'c'), "4"}},
      {"leading zeros", "i" + std::string(kBlock + 100, '0') + "30\n", {"i0030"}},
      {"carriage returns and tabs", tabs_and_crs + "4\r\n" + tabs_and_crs + "\r\n", {"4", ""}},
      {"a quit word and blanks", "q" + blanks + "\n", {"q"}},
      {"blanks inside a quit word", "ex" + blanks + "it" + blanks, {"exit"}},
      {"NULs without line end", nuls, {std::string(kLongestCommand + 1, '\0')}},
      {"eight long lines", eight_lines, std::vector<std::string>(8, "+4")},
      {"Ctrl-Z after blanks",
       blanks + "4\x1a"
                "8\n",
       {"4\x1a"
        "8"},
       {{"4", "8"}}},
  });
}

}  // namespace
}  // namespace quavix
