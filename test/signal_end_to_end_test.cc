// A request from outside to end the program (SIGINT, SIGTERM, SIGHUP) while its output goes to a
// pipe: every answer already given arrives, whole, and the program ends by that signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "program_session.h"

namespace quavix::testing {
namespace {

class EndingSignal : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (UnderRunner()) GTEST_SKIP() << "POSIX signals to the program itself";
  }
};

// 70 answers: the first 128 bytes have gone out as one block, the rest waits in the buffer, the
// last line in it cut in two by the block's end.
TEST_P(EndingSignal, WritesOutEveryAnswerAndEndsByTheSignal) {
  Session session = StartWithPipes({});
  std::string input, answers;
  for (int i = 0; i < 70; ++i) {
    input += i % 2 == 0 ? "4\n" : "+8.\n";
    answers += Lines({i % 2 == 0 ? "4" : "4 + 8 + 16"});
  }
  Send(session, input);
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  ASSERT_EQ(kill(session.pid, GetParam()), 0);
  EXPECT_EQ(Receive(session, answers.size() + 1, kPatience), answers);
  EXPECT_EQ(ReceiveErrors(session, kPatience), "") << "no message";
  Outcome ending;
  EXPECT_EQ(EndInputAndWait(session, &ending), -1);
  EXPECT_EQ(ending.signal, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& param_info) {
                           return std::string(sigabbrev_np(param_info.param));
                         });

// A signal that the caller set to be ignored (nohup, a background job of a script) stays ignored.
TEST(IgnoredSignal, StaysIgnored) {
  if (UnderRunner()) GTEST_SKIP() << "POSIX signals to the program itself";
  for (const int signal : {SIGINT, SIGHUP}) {
    std::signal(signal, SIG_IGN);
    Session session = StartWithPipes({});
    std::signal(signal, SIG_DFL);
    Send(session, "4\n+8\n");
    ASSERT_TRUE(WaitUntilBlockedReading(session));
    ASSERT_EQ(kill(session.pid, signal), 0);
    // The program goes on: it answers what comes after the signal, and ends at the end of input.
    Send(session, "*2\n");
    close(session.to_program);
    session.to_program = -1;
    EXPECT_EQ(Receive(session, 100, kPatience), Lines({"4", "4 + 8", "2 + 4"}))
        << sigabbrev_np(signal);
    Outcome ending;
    EXPECT_EQ(EndInputAndWait(session, &ending), 0) << sigabbrev_np(signal);
    EXPECT_EQ(ending.signal, 0) << sigabbrev_np(signal);
  }
}

}  // namespace
}  // namespace quavix::testing
