#include "console/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavix {
namespace {

struct SplitCase {
  std::string_view command_line;
  std::vector<std::string> words;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
  *os << testing::PrintToString(std::string(c.command_line));
}

class SplitCommandLineTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, GivesTheWords) {
  EXPECT_EQ(SplitCommandLine(GetParam().command_line), GetParam().words)
      << "command line: " << GetParam().command_line;
}

INSTANTIATE_TEST_SUITE_P(
    Blanks, SplitCommandLineTest,
    testing::Values(SplitCase{"", {}}, SplitCase{"   \t ", {}},
                    SplitCase{"quavix.exe", {"quavix.exe"}},
                    SplitCase{"quavix.exe --hey", {"quavix.exe", "--hey"}},
                    SplitCase{"  quavix.exe   --hey  x  ", {"quavix.exe", "--hey", "x"}},
                    // Every control character separates, not only space and tab.
                    SplitCase{"a\tb\nc\rd\x01z\x1fy", {"a", "b", "c", "d", "z", "y"}},
                    // Bytes above 127 are ordinary characters, whatever the sign of char.
                    SplitCase{"q \xe9\xa0 \x7f", {"q", "\xe9\xa0", "\x7f"}}));

INSTANTIATE_TEST_SUITE_P(
    Quotes, SplitCommandLineTest,
    testing::Values(SplitCase{"\"C:\\Program Files\\quavix.exe\" --hey",
                              {"C:\\Program Files\\quavix.exe", "--hey"}},
                    SplitCase{"q \"--hey\"", {"q", "--hey"}},
                    SplitCase{"q \"a b\"\t\"c\td\"", {"q", "a b", "c\td"}},
                    // Quotes may stand anywhere in a word and group only what they enclose.
                    SplitCase{"q --h\"e\"y", {"q", "--hey"}},
                    SplitCase{"q a\" \"b c", {"q", "a b", "c"}},
                    SplitCase{"q \"a\"\"b\"", {"q", "ab"}}, SplitCase{"q a\"\"b", {"q", "ab"}},
                    // An unclosed quote goes on to the end of the line.
                    SplitCase{"q \"a b", {"q", "a b"}}, SplitCase{"q a\" b c", {"q", "a b c"}},
                    // A backslash is an ordinary character, also before a quote.
                    SplitCase{"q a\\\"b c\"", {"q", "a\\b c"}}));

INSTANTIATE_TEST_SUITE_P(
    EmptyQuotes, SplitCommandLineTest,
    testing::Values(SplitCase{"q \"\" --hey", {"q", "--hey"}},
                    SplitCase{"q \"\"\"\" \"\"  --hey", {"q", "--hey"}}, SplitCase{"q \"\"", {"q"}},
                    SplitCase{"\"\" q", {"q"}},
                    // Empty quotes before a word are passed over, so they do not start one.
                    SplitCase{"q \"\"--hey", {"q", "--hey"}},
                    SplitCase{"q \"\"\"a b\"", {"q", "a b"}},
                    // Quotes with a blank between them are no empty quotes.
                    SplitCase{"q \" \" x", {"q", " ", "x"}}));

}  // namespace
}  // namespace quavix
