// The first-argument options of the built program: help, greeting, and all that is neither.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

const std::vector<std::string> kHelpLines = {"quavix.exe " QUAVIX_VERSION, "by the quavix authors",
                                             "Usage: Read the \"ReadMe.txt\"."};

// Runs the program with `args` and a pipe on standard input that holds "4\n"; returns the outcome
// and what is still unread in the pipe afterwards.
std::pair<Outcome, std::string> RunWithPendingInput(const std::vector<std::string>& args) {
  int input[2];
  EXPECT_EQ(pipe(input), 0);
  EXPECT_EQ(write(input[1], "4\n", 2), 2);
  close(input[1]);
  const Outcome outcome =
      RunProgram(args, "", {Stream::kPath, "/dev/fd/" + std::to_string(input[0])});
  fcntl(input[0], F_SETFL, O_NONBLOCK);
  char left[16];
  const ssize_t n = read(input[0], left, sizeof left);
  close(input[0]);
  return {outcome, std::string(left, n > 0 ? static_cast<std::size_t>(n) : 0)};
}

struct Case {
  std::vector<std::string> args;
  std::vector<std::string> lines;  // what the program writes; the input is never read
};

TEST(Options, WriteTheirTextAndEndWithoutReadingInput) {
  const Case cases[] = {
      {{"--help"}, kHelpLines},
      {{"-h"}, kHelpLines},
      {{"/h"}, kHelpLines},
      {{"/?"}, kHelpLines},
      {{"-h", "--hey", "x"}, kHelpLines},
      {{"/?", "-h"}, kHelpLines},
      {{"", "--help"}, kHelpLines},
      {{"--hey"}, {"Hi, Zandrel !"}},
      {{"--hey", "--help"}, {"Hi, Zandrel !"}},
      {{"", "", "--hey"}, {"Hi, Zandrel !"}},
  };
  for (const Case& c : cases) {
    const std::string args = ::testing::PrintToString(c.args);
    const auto [outcome, unread] = RunWithPendingInput(c.args);
    EXPECT_EQ(outcome.out, Lines(c.lines)) << args;
    EXPECT_EQ(outcome.err, "") << args;
    EXPECT_EQ(outcome.exit_status, 0) << args;
    EXPECT_EQ(unread, "4\n") << args << ": standard input was read";
  }
}

TEST(Options, AnythingElseStartsTheCommandLoop) {
  const std::vector<std::string> cases[] = {
      {},          {"-H"},    {"--HELP"},        {"--Help"},      {"-h "},    {"--heyy"},
      {"--he"},    {"-hey"},  {"x", "--hey"},    {"4", "--help"}, {"/H"},     {"?"},
      {"--help="}, {"-help"}, {"4", "-h", "/?"}, {"--", "--hey"}, {" --hey"},
  };
  for (const std::vector<std::string>& args : cases) {
    const auto [outcome, unread] = RunWithPendingInput(args);
    EXPECT_EQ(outcome.out, Lines({"4"})) << ::testing::PrintToString(args);
    EXPECT_EQ(outcome.exit_status, 0) << ::testing::PrintToString(args);
    EXPECT_EQ(unread, "");
  }
}

}  // namespace
}  // namespace quavix::testing
