// The first-argument options of the built program: help, greeting, and all that is neither.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "proc_view.h"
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

// An option is answered before the program sets up how a request to end is met: held up in the
// write of its text, it has set no handler and opened no self-pipe; once the output is read, the
// text comes whole.
TEST(LinuxOptions, AreAnsweredBeforeRequestsToEndAreSetUp) {
  if (UnderRunner()) GTEST_SKIP() << "POSIX processes only";
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  ASSERT_EQ(fcntl(output[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4096, 'x');
  std::size_t filled = 0;
  for (ssize_t n; (n = write(output[1], filler.data(), filler.size())) > 0;) {
    filled += static_cast<std::size_t>(n);
  }
  ASSERT_EQ(fcntl(output[1], F_SETFL, 0), 0);
  Launch launch;
  launch.out = {Stream::kDescriptor, "", output[1]};
  Session session = StartWith({"--help"}, launch);
  close(output[1]);
  ASSERT_TRUE(WaitUntilBlockedWriting(session));

  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    EXPECT_EQ(SignalsOf(session.pid, "SigCgt") >> (signal - 1) & 1, 0U) << SignalName(signal);
  }
  std::vector<std::string> descriptors;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(session.pid) + "/fd")) {
    const std::string name = entry.path().filename().string();
    if (name != std::to_string(kReportsFd)) descriptors.push_back(name);
  }
  EXPECT_EQ(descriptors.size(), 3U) << ::testing::PrintToString(descriptors);

  const std::string want = Lines(kHelpLines);
  std::string got;
  char buffer[4096];
  pollfd readable{output[0], POLLIN, 0};
  while (got.size() < filled + want.size() &&
         poll(&readable, 1, static_cast<int>(kPatience.count())) == 1) {
    const ssize_t n = read(output[0], buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  close(output[0]);
  EXPECT_EQ(got.substr(std::min(filled, got.size())), want);
  EXPECT_EQ(EndInputAndWait(session), 0);
}

}  // namespace
}  // namespace quavix::testing
