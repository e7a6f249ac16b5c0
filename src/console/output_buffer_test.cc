#include "console/output_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/system_interface.h"
#include "fake_system.h"
#include "notes/invariant_checks.h"
#include "notes/text_rooms.h"

namespace quavix {
namespace {

// A line written whole (WriteLine) or in the room for a line (LineSpace, then EndLine).
struct Written {
  std::string text;
  bool in_place = false;
};

// Writes the lines to a console or to anything else, then ends the output, and gives every write
// that reached the system.
std::vector<std::string> WriteAll(const std::vector<Written>& lines, bool console) {
  fake_os::System system;
  system.console = console;
  fake_os::Serve(&system);
  InitConsole();
  for (const Written& line : lines) {
    if (line.in_place && line.text.size() <= kLineSpaceSize) {
      std::copy(line.text.begin(), line.text.end(), LineSpace().begin());
      EXPECT_TRUE(EndLine(line.text.size()));
    } else {
      EXPECT_TRUE(WriteLine(line.text));
    }
  }
  EXPECT_EQ(FinishOutput(), Ran::kDone);
  fake_os::Serve(nullptr);
  return system.writes;
}

std::string Joined(const std::vector<Written>& lines) {
  std::string joined;
  for (const Written& line : lines) joined.append(line.text).append(os::kLineBreak);
  return joined;
}

// Lines of many lengths, the room for a line filled to its end and a line past a block among
// them, so that line ends fall everywhere in the 128-byte blocks.
std::vector<Written> ManyLines() {
  std::vector<Written> lines;
  constexpr std::size_t kSizes[] = {0, 1, 13, 63, 64, 65, 127, 128, 129, 300};
  for (const std::size_t size : kSizes) {
    for (const bool in_place : {false, true}) {
      lines.push_back({std::string(size, static_cast<char>('a' + size % 26)), in_place});
    }
  }
  for (int i = 0; i < 40; ++i) lines.push_back({"4 + 8 + 16", i % 2 == 0});
  return lines;
}

// A file or pipe receives whole 128-byte blocks, and at the end the rest in one write.
TEST(Output, FileOrPipeGetsWhole128ByteBlocksThenTheRest) {
  const std::vector<Written> lines = ManyLines();
  const std::vector<std::string> writes = WriteAll(lines, false);
  std::string received;
  for (const std::string& write : writes) received += write;
  EXPECT_EQ(received, Joined(lines));
  ASSERT_FALSE(writes.empty());
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
    EXPECT_EQ(writes[i].size(), os::kOutputBlockSize) << "write " << i;
  }
  EXPECT_LE(writes.back().size(), os::kOutputBlockSize);
}

// A console receives every line as soon as it is written: its last write ends with the line
// break, and no write holds a part of two lines.
TEST(Output, ConsoleGetsEveryLineAtOnce) {
  const std::vector<Written> lines = ManyLines();
  const std::vector<std::string> writes = WriteAll(lines, true);
  std::size_t next = 0;
  for (const Written& line : lines) {
    const std::string wanted = line.text + std::string(os::kLineBreak);
    std::string got;
    while (got.size() < wanted.size() && next < writes.size()) got += writes[next++];
    EXPECT_EQ(got, wanted) << "a line of " << line.text.size() << " bytes";
  }
  EXPECT_EQ(next, writes.size()) << "writes after the last line";
}

// Lines of at most the room's size that come to `total` bytes with their line breaks.
std::vector<Written> LinesOf(std::size_t total, bool in_place) {
  std::vector<Written> lines;
  const std::size_t line_break = os::kLineBreak.size();
  while (total > 0) {
    const std::size_t size = std::min<std::size_t>(total, 40);
    lines.push_back({std::string(size - line_break, 'x'), in_place});
    total -= size;
  }
  return lines;
}

// A block goes to a file or pipe once it is whole, not before: 127 bytes stay buffered until the
// end, the 128th makes the write.
TEST(Output, ABlockIsWrittenOnceWholeAndNotBefore) {
  constexpr std::size_t kTotals[] = {127, 128, 255, 256, 383};
  for (const std::size_t total : kTotals) {
    for (const bool in_place : {false, true}) {
      const std::vector<Written> lines = LinesOf(total, in_place);
      fake_os::System system;
      fake_os::Serve(&system);
      InitConsole();
      for (const Written& line : lines) {
        if (line.in_place) {
          std::copy(line.text.begin(), line.text.end(), LineSpace().begin());
          ASSERT_TRUE(EndLine(line.text.size()));
        } else {
          ASSERT_TRUE(WriteLine(line.text));
        }
      }
      const std::vector<std::string> before_end = system.writes;
      EXPECT_EQ(FinishOutput(), Ran::kDone);
      fake_os::Serve(nullptr);
      const std::string where = std::to_string(total) + (in_place ? " bytes in place" : " bytes");
      EXPECT_EQ(before_end.size(), total / os::kOutputBlockSize) << where;
      for (const std::string& write : before_end) {
        EXPECT_EQ(write.size(), os::kOutputBlockSize) << where;
      }
      const std::size_t rest = total % os::kOutputBlockSize;
      EXPECT_EQ(system.writes.size(), before_end.size() + (rest != 0 ? 1 : 0)) << where;
      if (rest != 0) {
        EXPECT_EQ(system.writes.back().size(), rest) << where;
      }
    }
  }
}

// Nothing written, nothing to write at the end.
TEST(Output, NoLinesMakeNoWrite) {
  EXPECT_TRUE(WriteAll({}, false).empty());
  EXPECT_TRUE(WriteAll({}, true).empty());
}

// Where the build checks, a room for a line made in storage too small for it ends the program
// with the report of a broken rule.
TEST(TextRoom, NeedsItsBytesInItsStorage) {
  if (!kCheckInvariants) GTEST_SKIP() << "this build does not check the rooms";
  std::array<char, kLineSpaceSize + 2> storage{};
  EXPECT_EQ(RoomIn<kLineSpaceSize>(storage, 2).data(), storage.data() + 2);
  constexpr const char* kReport = "quavix: a room for a text: the storage is too small";
  EXPECT_DEATH(RoomIn<kLineSpaceSize>(storage, 3), kReport);
  EXPECT_DEATH(RoomIn<kLineSpaceSize>(std::span<char>(storage).first(kLineSpaceSize - 1), 0),
               kReport);
}

}  // namespace
}  // namespace quavix
