#include "notes/text_rooms.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace quavix {
namespace {

// The copy holds the text and the padding of the filler, which a sanitizer sees read here.
TEST(CopyPadded, GivesTheTextWithThePaddingAfterIt) {
  for (const std::string_view text : {"", "4", "+i$3C0", "a line longer than a short string"}) {
    std::vector<char> storage;
    const PaddedText padded = CopyPadded(text, storage, '7');
    EXPECT_EQ(padded.Text(), text);
    const std::string padding(padded.Text().data() + text.size(), kCommandPadding);
    EXPECT_EQ(padding, std::string(kCommandPadding, '7')) << text;
  }
}

TEST(PaddedText, DefaultIsTheEmptyTextWithPadding) {
  const PaddedText empty;
  EXPECT_TRUE(empty.Text().empty());
  EXPECT_EQ(std::string(empty.Text().data(), kCommandPadding), std::string(kCommandPadding, '\0'));
}

// Where the build checks, a maker given storage without the room it promises ends the program.
class TextRoomChecks : public testing::Test {
 protected:
  void SetUp() override {
    if (!kCheckInvariants) GTEST_SKIP() << "this build does not check the rooms";
  }
};

TEST_F(TextRoomChecks, PaddedTextNeedsThePaddingInItsStorage) {
  const std::array<char, 8> storage{'1', '6', '.', '.'};
  const std::span<const char> bytes(storage);
  EXPECT_EQ(PaddedText::Within(std::string_view(storage.data(), 4), bytes).Text(), "16..");
  EXPECT_EQ(PaddedText::Within(std::string_view(storage.data() + 4, 0), bytes).Text(), "");
  EXPECT_DEATH(PaddedText::Within(std::string_view(storage.data(), 5), bytes), "padded text");
  EXPECT_DEATH(PaddedText::Within(std::string_view(storage.data() + 5, 0), bytes), "padded text");
  const std::array<char, 8> elsewhere{};
  EXPECT_DEATH(PaddedText::Within(std::string_view(elsewhere.data(), 1), bytes), "padded text");
}
}  // namespace
}  // namespace quavix
