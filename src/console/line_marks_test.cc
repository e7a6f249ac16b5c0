#include "console/line_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "split_in_reads.h"

namespace quavix {
namespace {

// The lines of `input` from reads of `chunk_size` bytes each.
std::vector<std::string> Lines(std::string_view input, std::size_t chunk_size, bool ctrl_z) {
  const std::size_t sizes[] = {chunk_size};
  SplitLines split = SplitInReads(input, sizes, ctrl_z);
  EXPECT_EQ(split.fault, nullptr);
  return std::move(split.lines);
}

constexpr std::size_t kChunkSizes[] = {1, 2, 3, 1024};

struct Case {
  std::string input;
  bool ctrl_z;
  std::vector<std::string> lines;
};

TEST(TakeLinePart, SplitsLinesWhereverTheReadsFall) {
  const Case cases[] = {
      {"", false, {}},
      {"\n", false, {""}},
      {"4\n+8.\n", false, {"4", "+8."}},
      {"4\n+8.", false, {"4", "+8."}},
      {"4\r\n\r\n", false, {"4", ""}},
      {"\r4\r.\r\n", false, {"4."}},
      {"\r", false, {""}},
      {"a\n\nb\n", false, {"a", "", "b"}},
      {std::string("4\0x\n\xff\n", 6), false, {std::string("4\0x", 3), "\xff"}},
      {"4\x1a"
       "8\n",
       false,
       {"4\x1a"
        "8"}},
      {"4\x1a"
       "8\n",
       true,
       {"4", "8"}},
      {"4\x1a\n", true, {"4", ""}},
      {"\x1a", true, {""}},
  };
  for (const Case& c : cases) {
    for (const std::size_t chunk_size : kChunkSizes) {
      EXPECT_EQ(Lines(c.input, chunk_size, c.ctrl_z), c.lines)
          << testing::PrintToString(c.input) << " in chunks of " << chunk_size;
    }
  }
}

// The scan told by the standard algorithms: where the line ends, and what lies before.
LineScan PlainScan(std::string_view chunk, bool ctrl_z) {
  const auto end = std::find_if(chunk.begin(), chunk.end(),
                                [&](char ch) { return ch == '\n' || (ctrl_z && ch == '\x1a'); });
  const std::string_view before(chunk.begin(), end);
  return {before.size(), end != chunk.end(), before.find('\r') != std::string::npos};
}

auto Fields(const LineScan& scan) { return std::tuple(scan.length, scan.ended, scan.has_cr); }

// Checks ScanLine against the plain scan on every prefix of `chunk`, with and without Ctrl-Z.
void ExpectPlainScanOfEveryPrefix(const std::string& chunk) {
  for (std::size_t size = 0; size <= chunk.size(); ++size) {
    const std::string_view part = std::string_view(chunk).substr(0, size);
    for (const bool ctrl_z : {false, true}) {
      ASSERT_EQ(Fields(ScanLine(part, ctrl_z)), Fields(PlainScan(part, ctrl_z)))
          << testing::PrintToString(std::string(part)) << " ctrl_z " << ctrl_z;
    }
  }
}

// Two bytes of every kind, the second right after the first or 9 places later, at every place in
// a chunk, and in every prefix of it.
TEST(ScanLine, AgreesWithAPlainScanWhereverTheBytesStand) {
  std::vector<char> kinds = {'\0', '\t', '\n',   '\v',   '\r',   '\x1a', ' ',
                             '!',  'A',  '\x7f', '\x80', '\xa0', '\xff'};
  for (int code = 0; code < 256; ++code) {
    kinds.push_back(static_cast<char>(code));
  }
  constexpr std::size_t kSize = 19;
  for (std::size_t first_at = 0; first_at < kSize; ++first_at) {
    for (std::size_t gap = 1; gap <= 9; gap += 8) {
      for (const char first : kinds) {
        for (const char second : {'\n', ' ', '\r', '\x1a', '!', 'q'}) {
          std::string chunk(kSize, 'x');
          chunk[first_at] = first;
          if (first_at + gap < kSize) chunk[first_at + gap] = second;
          ExpectPlainScanOfEveryPrefix(chunk);
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

using MarkForm = LineMarks (*)(const char*, bool);

// The marks that a plain loop over the bytes gives.
LineMarks PlainMarks(const std::string& bytes, bool ctrl_z_ends_line) {
  LineMarks marks;
  for (std::size_t i = 0; i < kLineMarksWidth; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const char ch = bytes[i];
    if (ch == '\n' || (ctrl_z_ends_line && ch == '\x1a')) marks.line_ends |= bit;
    if (ch == ' ' || ch == '\t' || ch == '\r') marks.blanks_and_crs |= bit;
    if (ch == '\r') marks.crs |= bit;
  }
  return marks;
}

// Every form that a build may use.
std::vector<std::pair<const char*, MarkForm>> MarkForms() {
  std::vector<std::pair<const char*, MarkForm>> forms = {
      {"MarkLineBytes", MarkLineBytes}, {"MarkLineBytesOfWords", line_scan::MarkLineBytesOfWords}};
#ifdef __SSE2__
  forms.emplace_back("MarkLineBytesOfVectors", line_scan::MarkLineBytesOfVectors);
#endif
  return forms;
}

// Every byte value at every place of the 64, alone and beside others of every kind, with and
// without Ctrl-Z as a line end, in each form.
TEST(MarkLineBytes, MarksExactlyLineEndsBlanksAndCarriageReturns) {
  const auto forms = MarkForms();
  for (const bool ctrl_z : {false, true}) {
    for (int code = 0; code < 256; ++code) {
      for (std::size_t at = 0; at < kLineMarksWidth; ++at) {
        for (const char around : {'x', '\0', ' ', '\n', '\r', '\xff', '\x80', '\x8a', '\x1a'}) {
          std::string bytes(kLineMarksWidth, around);
          bytes[at] = static_cast<char>(code);
          const LineMarks want = PlainMarks(bytes, ctrl_z);
          for (const auto& [name, form] : forms) {
            const LineMarks got = form(bytes.data(), ctrl_z);
            ASSERT_TRUE(got.line_ends == want.line_ends &&
                        got.blanks_and_crs == want.blanks_and_crs && got.crs == want.crs)
                << name << ": byte " << code << " at " << at << " among "
                << static_cast<int>(around) << (ctrl_z ? ", Ctrl-Z ends lines" : "");
          }
        }
      }
    }
  }
}

TEST(MarkLineBytes, KeepFirstDropsTheMarksPastTheBytesRead) {
  const std::string bytes(kLineMarksWidth, '\n');
  for (std::size_t size = 0; size <= kLineMarksWidth; ++size) {
    LineMarks marks = MarkLineBytes(bytes.data(), false);
    marks.KeepFirst(size);
    EXPECT_EQ(std::popcount(marks.line_ends), static_cast<int>(size));
    EXPECT_EQ(std::countr_one(marks.line_ends), static_cast<int>(size));
  }
}

}  // namespace
}  // namespace quavix
