// Line editing at a terminal whose window changes its size, and lines longer than the window: each
// line is kept and answered as through a pipe, and the program never crashes. Also the history's
// bounds, and its search, with long lines.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "proc_view.h"
#include "program_session.h"

namespace quavix::testing {
namespace {

bool EditsLines() { return QUAVIX_LINE_EDITING_BUILT && !UnderRunner(); }
constexpr const char* kNoEditing = "the program under test edits no lines on a POSIX terminal";

// The answers of the program to `input` through a pipe, one a line.
std::vector<std::string> PipeAnswers(const std::string& input) {
  std::vector<std::string> answers;
  std::istringstream out(RunProgram({}, input).out);
  for (std::string answer; std::getline(out, answer);) answers.push_back(answer);
  return answers;
}

Session StartEditing(winsize window) {
  TerminalLaunch launch;
  launch.window = window;
  return StartInTerminalWith({}, InteractiveSettings(), "xterm", launch);
}

// Sends `bytes` while taking what the program writes into `screen`.
void SendDraining(Session& session, std::string_view bytes, std::string& screen) {
  screen += SendReceiving(session, bytes);
}

// Reads what the program writes into `screen` until `answers` have come in their order after
// `from`, each at the end of a row, each within the patience after the one before; gives where
// the last one ends, or npos where one did not come. An answer begins its row: nothing comes
// between the line feed and the answer but what writes nothing and keeps the cursor at the row's
// start, or what a carriage return and an erase to the end wipe again.
std::size_t ReceiveAnswers(const Session& session, std::string& screen,
                           const std::vector<std::string>& answers, std::size_t from = 0) {
  const auto answered = [&](const std::string& row, std::size_t start) {
    for (std::size_t found = screen.find(row, start); found != std::string::npos;
         found = screen.find(row, found + 1)) {
      std::size_t shown = found;
      while (shown > 0) {
        // What writes nothing and leaves the cursor at the row's start: a bell, a carriage return,
        // a move up or down, an erase.
        if (screen[shown - 1] == '\a' || screen[shown - 1] == '\r') {
          --shown;
          continue;
        }
        const char last = screen[shown - 1];
        if (last != 'A' && last != 'B' && last != 'J' && last != 'K') break;
        std::size_t at = shown - 1;
        while (at > 0 && std::isdigit(static_cast<unsigned char>(screen[at - 1])) != 0) --at;
        if (at < 2 || screen[at - 1] != '[' || screen[at - 2] != '\x1b') break;
        const bool erases_to_the_end = (last == 'J' || last == 'K') && at == shown - 1;
        shown = at - 2;
        // A carriage return and an erase to the end wipe whatever the row showed before.
        if (erases_to_the_end && shown > 0 && screen[shown - 1] == '\r') {
          const std::size_t row_start = screen.rfind('\n', shown - 1);
          if (row_start != std::string::npos && row_start + 1 >= from) shown = row_start + 1;
        }
      }
      const std::size_t row_start = screen.rfind('\n', found);
      if (row_start != std::string::npos && row_start + 1 >= from && row_start + 1 == shown) {
        return found + row.size();
      }
    }
    return std::string::npos;
  };
  for (const std::string& answer : answers) {
    const std::string row = answer + "\r\n";
    std::size_t end = answered(row, from);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (end == std::string::npos) {
      if (WaitUntilEnded(session.pid, {}) || std::chrono::steady_clock::now() > deadline) {
        screen += ReceiveReady(session);
        if ((end = answered(row, from)) != std::string::npos) break;
        ADD_FAILURE() << "no answer " << ::testing::PrintToString(answer) << " after "
                      << ::testing::PrintToString(screen.substr(from, 400));
        return std::string::npos;
      }
      pollfd fd{session.from_program, POLLIN, 0};
      if (poll(&fd, 1, 50) <= 0) continue;
      const std::size_t searched = screen.size() < row.size() ? from : screen.size() - row.size();
      screen += ReceiveReady(session);
      end = answered(row, std::max(from, searched));
    }
    from = end - 2;
  }
  return from;
}

// Ctrl-D on the empty line: the program ends with status 0.
::testing::AssertionResult EndsWithStatus0(Session& session) {
  if (!WaitUntilBlockedReading(session)) {
    kill(session.pid, SIGKILL);
    EndInputAndWait(session);
    return ::testing::AssertionFailure() << "the program did not come to wait for input";
  }
  Send(session, "\x04");
  Outcome ending;
  const ::testing::AssertionResult ended = WaitForEnd(session, ending);
  EndInputAndWait(session);
  if (!ended) return ended;
  if (ending.exit_status != 0) {
    return ::testing::AssertionFailure()
           << "exit status " << ending.exit_status << ", signal " << SignalName(ending.signal);
  }
  return ::testing::AssertionSuccess();
}

struct Shrink {
  std::size_t length;  // of the line typed before the window is shrunk
  winsize window;      // what it is shrunk to
};

// A line typed, the window shrunk below it, then a key and Enter: the key goes on the line and
// the answer is the line's.
TEST(LineEditingResize, ShrunkWindowKeepsTheLine) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  std::vector<Shrink> shrinks;
  for (const std::size_t length : {std::size_t{90}, std::size_t{300}, std::size_t{1000}}) {
    for (const winsize window : {winsize{1, 80, 0, 0}, winsize{2, 80, 0, 0}, winsize{3, 80, 0, 0},
                                 winsize{24, 1, 0, 0}, winsize{1, 1, 0, 0}}) {
      shrinks.push_back({length, window});
    }
  }
  for (const Shrink& shrink : shrinks) {
    SCOPED_TRACE(std::to_string(shrink.length) + " characters, window shrunk to " +
                 std::to_string(shrink.window.ws_row) + " x " +
                 std::to_string(shrink.window.ws_col));
    const std::string line = "4" + std::string(shrink.length - 1, ' ');
    const std::vector<std::string> answers = PipeAnswers(line + ".\n");
    ASSERT_EQ(answers.size(), 1U);
    Session session = StartEditing({24, 80, 0, 0});
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
    std::string screen;
    SendDraining(session, line, screen);
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the line was not taken";
    // The program is sent SIGWINCH by the terminal at once; it takes the size in before the key.
    ASSERT_EQ(ioctl(session.to_program, TIOCSWINSZ, &shrink.window), 0);
    Send(session, ".\r");
    EXPECT_NE(ReceiveAnswers(session, screen, answers), std::string::npos)
        << ::testing::PrintToString(
               screen.substr(screen.size() - std::min<std::size_t>(screen.size(), 300)));
    EXPECT_TRUE(EndsWithStatus0(session));
  }
}

// On a line longer than the window, the cursor taken to the start and back to the end, then more
// typed there, over the end of a row: the line is kept and answered.
TEST(LineEditingResize, LineLongerThanTheWindowGoesOnAtItsEnd) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const std::string line = "4" + std::string(999, ' ');
  const std::string more(100, ' ');
  for (const std::string_view keys : {"\x01\x05", "\x1b[H\x1b[F", "\x01\x1b[C\x1b[D\x05"}) {
    SCOPED_TRACE(::testing::PrintToString(keys));
    const std::vector<std::string> answers = PipeAnswers(line + more + ".\n");
    ASSERT_EQ(answers.size(), 1U);
    Session session = StartEditing({8, 80, 0, 0});
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
    std::string screen;
    SendDraining(session, line, screen);
    ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the line was not taken";
    SendDraining(session, std::string(keys) + more + ".\r", screen);
    EXPECT_NE(ReceiveAnswers(session, screen, answers), std::string::npos);
    EXPECT_TRUE(EndsWithStatus0(session));
  }
}

// Resizes from 1 x 1 to 60 x 300, many a second, from a thread of the test, while lines of many
// lengths are pasted: every line is answered as through a pipe, and the program ends as asked.
TEST(LineEditingResize, StormWhilePastingKeepsEveryLine) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  std::string paste;
  for (int i = 0; i < 2000; ++i) {
    paste += std::string(static_cast<std::size_t>(i * 37 % 400), ' ') + "+16\n";
  }
  const std::vector<std::string> answers = PipeAnswers(paste);
  ASSERT_EQ(answers.size(), 2000U);
  Session session = StartEditing({24, 80, 0, 0});
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  std::atomic<bool> pasting = true;
  std::atomic<int> resizes = 0;
  std::thread storm([&] {
    std::minstd_rand random(28);
    while (pasting) {
      const winsize window{static_cast<unsigned short>(random() % 60 + 1),
                           static_cast<unsigned short>(random() % 300 + 1), 0, 0};
      ioctl(session.to_program, TIOCSWINSZ, &window);
      ++resizes;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // the pace, no more
    }
  });
  // The paste in pieces of random sizes, each taken before the next is sent, so that resizes
  // also come while the program waits in the middle of a line.
  std::string screen;
  std::minstd_rand random(7);
  for (std::size_t sent = 0; sent < paste.size() && !WaitUntilEnded(session.pid, {});) {
    const std::size_t piece = std::min<std::size_t>(random() % 300 + 1, paste.size() - sent);
    SendDraining(session, std::string_view(paste).substr(sent, piece), screen);
    sent += piece;
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (Unread(session.terminal) > 0 && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{session.from_program, POLLIN, 0};
      if (poll(&fd, 1, 1) > 0) screen += ReceiveReady(session);
    }
  }
  const std::size_t end = ReceiveAnswers(session, screen, answers);
  pasting = false;
  storm.join();
  EXPECT_NE(end, std::string::npos)
      << "not every answer came in its order after " << resizes << " resizes";
  EXPECT_GT(resizes, 100);
  EXPECT_TRUE(EndsWithStatus0(session));
}

// The memory the program holds, from /proc/PID/status, in KiB; 0 where it cannot be read.
long ResidentKib(pid_t pid) {
  std::istringstream status(ReadProcFile(pid, "status"));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return 0;
}

// A line of `length` characters: `command`, then blanks.
std::string LongCommand(const std::string& command, std::size_t length) {
  return command + std::string(length - command.size(), ' ');
}

// Lines of 100 KiB are answered but not kept, and the memory the program holds grows by no more
// than the history's bound and half as much again, once the first one has grown the editor's own
// buffers: Up then finds the short line typed before them.
TEST(LinuxLineEditingHistory, KeepsNoLongLine) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  Session session = StartEditing({24, 80, 0, 0});
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  std::string screen;
  SendDraining(session, "i7\r", screen);
  std::size_t from = ReceiveAnswers(session, screen, {"i7"});
  ASSERT_NE(from, std::string::npos);
  long first_kib = 0;
  for (int i = 1; i <= 20; ++i) {
    const std::string command = "i" + std::to_string(i);
    SendDraining(session, LongCommand(command, 102400) + "\r", screen);
    from = ReceiveAnswers(session, screen, {command}, from);
    ASSERT_NE(from, std::string::npos);
    if (i == 1) {
      ASSERT_TRUE(WaitUntilBlockedReading(session));
      first_kib = ResidentKib(session.pid);
    }
  }
  ASSERT_TRUE(WaitUntilBlockedReading(session));
  const long growth_kib = ResidentKib(session.pid) - first_kib;
  RecordProperty("ResidentGrowthKiB", std::to_string(growth_kib));
#ifndef QUAVIX_BUILT_EXE_HAS_SANITIZER
  // The bound, and half as much for what the allocator keeps of the lines dropped.
  EXPECT_LE(growth_kib, 1024 + 512) << "KiB more after 19 more lines";
#endif
  SendDraining(session, "\x1b[A\r", screen);
  EXPECT_NE(ReceiveAnswers(session, screen, {"i7"}, from), std::string::npos);
  EXPECT_TRUE(EndsWithStatus0(session));
}

// Lines of 2000 characters, 4 bytes each, more than the history's 1 MiB holds: Up goes back only
// as far as the oldest of the newest 131 (1 MiB / 8004 bytes a line), and stays there.
TEST(LineEditingHistory, IsBoundedInBytes) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  constexpr std::size_t kLines = 140;
  constexpr std::size_t kKept = (std::size_t{1} << 20) / ((2000 + 1) * 4);
  std::vector<std::string> commands;
  std::string input;
  for (std::size_t i = 1; i <= kLines; ++i) {
    commands.push_back("i" + std::to_string(i));
    input += commands.back() + "\n";
  }
  const std::vector<std::string> answers = PipeAnswers(input);
  ASSERT_EQ(answers.size(), commands.size());
  Session session = StartEditing({24, 80, 0, 0});
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  std::string screen;
  std::size_t from = 0;
  for (std::size_t i = 0; i < kLines; ++i) {
    SendDraining(session, LongCommand(commands[i], 2000) + "\r", screen);
    from = ReceiveAnswers(session, screen, {answers[i]}, from);
    ASSERT_NE(from, std::string::npos) << "line " << i + 1;
  }
  std::string ups;
  for (std::size_t i = 0; i < kKept + 5; ++i) ups += "\x1b[A";
  SendDraining(session, ups + "\r", screen);
  EXPECT_NE(ReceiveAnswers(session, screen, {answers[kLines - kKept]}, from), std::string::npos);
  EXPECT_TRUE(EndsWithStatus0(session));
}

// Ctrl-R on a line of 65536 characters searches as on any other, at once and with no bell: it
// finds the line typed before, and Enter answers that.
TEST(LineEditingHistory, SearchOnALongLine) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  Session session = StartEditing({24, 80, 0, 0});
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  std::string screen;
  SendDraining(session, "+8\r", screen);
  std::size_t from = ReceiveAnswers(session, screen, {"8"});
  ASSERT_NE(from, std::string::npos);
  SendDraining(session, LongCommand("4", 65536), screen);
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the line was not taken";
  ReceiveReady(session);
  const int bells = session.screen->Bells();
  SendDraining(session, "\x12+", screen);
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the search did not end";
  EXPECT_EQ(ScreenNow(session).Bells(), bells) << "the search rang the bell";
  SendDraining(session, "\r", screen);
  const std::vector<std::string> answers = PipeAnswers("+8\n+8\n");
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_NE(ReceiveAnswers(session, screen, {answers[1]}, from), std::string::npos);
  EXPECT_TRUE(EndsWithStatus0(session));
}

// 1001 lines, one more than the history holds: Ctrl-R finds no text of the first.
TEST(LineEditingHistory, SearchFindsOnlyTheLinesKept) {
  if (!EditsLines()) GTEST_SKIP() << kNoEditing;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  std::vector<std::string> lines = {"4."};
  for (int i = 1; i <= 500; ++i) {
    lines.push_back("+i" + std::to_string(i));
    lines.push_back("-i" + std::to_string(i));
  }
  std::string input;
  for (const std::string& line : lines) input += line + "\n";
  const std::vector<std::string> answers = PipeAnswers(input + "8\n");
  ASSERT_EQ(answers.size(), lines.size() + 1);
  Session session = StartEditing({24, 80, 0, 0});
  ASSERT_TRUE(WaitUntilBlockedReading(session)) << "the program did not start";
  std::string screen;
  std::size_t from = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    Send(session, lines[i] + "\r");
    from = ReceiveAnswers(session, screen, {answers[i]}, from);
    ASSERT_NE(from, std::string::npos) << "line " << i + 1;
  }
  // A search for the dot, which only the first line has, finds none, and Enter answers the line
  // as typed: 8. The dot is a character like any other.
  Send(session, "8\x12.\r");
  EXPECT_NE(ReceiveAnswers(session, screen, {answers.back()}, from), std::string::npos);
  EXPECT_TRUE(EndsWithStatus0(session));
}

}  // namespace
}  // namespace quavix::testing
