// The line editor's drawing with the program's writes cut short and interrupted
// (test/cut_writes.cc): a paste, a long line typed over a resize, edits in its middle, a search
// and Ctrl-L leave the screen, row for row, with the cursor and the rows scrolled off, as the
// same session shows it where every write takes all it is given.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "program_session.h"

namespace quavix::testing {
namespace {

// What the screen shows at a point of the session.
struct Shot {
  std::string at;
  std::string text;  // the rows scrolled off, then those of the window
  int cursor_row = 0;
  int cursor_column = 0;
};

// The writes broken off, from the library's log: a byte for each, 'i' interrupted, 's' cut short.
struct Faults {
  std::string all;
  std::string drawing;  // those of the steps where the editor's drawing is all that is written
};

struct Played {
  std::vector<Shot> shots;
  Faults faults;
};

// A few hundred command lines ended by LF, CR and CR LF in turn.
std::string Paste() {
  static constexpr std::array<const char*, 8> kLines = {"4",  "+8.", "-i30", "*3",
                                                        "/2", "x",   "+i2",  "64."};
  static constexpr std::array<const char*, 3> kEnds = {"\n", "\r", "\r\n"};
  std::string paste;
  for (std::size_t i = 0; i < 300; ++i) paste.append(kLines[i % 8]).append(kEnds[i % 3]);
  return paste;
}

// A line of visible characters, so that a byte lost anywhere in its drawing shows.
std::string LongLine(std::size_t length) {
  std::string line = "4";
  for (std::size_t i = 1; i < length; ++i) line.push_back(static_cast<char>('a' + i % 26));
  return line;
}

// What the test does at a step of the session: sends keys, at once or each on its own (taken
// and drawn before the next, a write of the drawing for each), or makes the window another size.
// Then it waits until the program has taken all and waits for more, and may look at the screen.
struct Step {
  std::string keys = {};
  bool each = false;
  winsize window{};  // where ws_col is not 0, the size the window is made
  const char* shot = nullptr;
  bool draws_only = true;  // no line ends here: every write of the step is the editor's drawing
};

std::vector<Step> Steps() {
  const std::string line = LongLine(160);
  return {
      {.keys = Paste(), .shot = "after the paste", .draws_only = false},
      // A line typed into its second row, the window made narrower, then the rest.
      {.keys = line.substr(0, 60)},
      {.keys = line.substr(60, 40), .each = true},
      {.window = {24, 50, 0, 0}, .shot = "after the resize"},
      {.keys = line.substr(100), .shot = "at the end of the long line"},
      // Characters put in near its start, each redrawing the rest over its rows, and moves back.
      {.keys = "\x01\x1b[C\x1b[C\x1b[C", .each = true},
      {.keys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", .each = true},
      {.keys = "\x1b[D\x1b[D\x1b[D\x1b[D+-", .each = true, .shot = "after the edits"},
      {.keys = "\r", .shot = "after the long line's answer", .draws_only = false},
      // A search with its row below the line, an older match, Esc leaving the line found.
      {.keys = "\x12i3", .each = true, .shot = "searching"},
      {.keys = "\x12\x7f\x7f-", .each = true, .shot = "searching again"},
      {.keys = "\x1b"},
      {.keys = "\r", .shot = "after the search's answer", .draws_only = false},
      // Ctrl-L on a line, which goes on at the top.
      {.keys = "+8", .each = true},
      {.keys = "\x0c", .shot = "after Ctrl-L"},
      {.keys = "\x1b[D.", .each = true},
      {.keys = "\r", .shot = "after the last answer", .draws_only = false},
  };
}

// Runs the session, with the writes cut where `cut`, and gives what the screen shows after the
// steps that look and the faults that came.
Played RunSession(bool cut) {
  Played played;
  const std::filesystem::path log =
      std::filesystem::path(::testing::TempDir()) / "cut_writes_terminal.log";
  std::filesystem::remove(log);
  TerminalLaunch launch;
  if (cut) {
    launch.preloads.push_back(QUAVIX_CUT_WRITES);
    launch.environment = {{"QUAVIX_CUT_WRITES_LOG", log.string()}};
  }
  Session session = StartInTerminalWith({}, InteractiveSettings(), "xterm", launch);
  // Where the program has ended, the wait ends at once.
  const auto taken = [&](std::string_view what) {
    const ::testing::AssertionResult waits = WaitUntilBlockedReadingWhileReceiving(session, {});
    if (!waits) ADD_FAILURE() << what << ": " << waits.message();
    return static_cast<bool>(waits);
  };
  const auto play = [&](const Step& step) {
    if (step.window.ws_col != 0) {
      ResizeWindow(session, step.window);
      return taken("the redraw for the new size");
    }
    if (!step.each) {
      SendReceiving(session, step.keys);
      return taken(::testing::PrintToString(step.keys.substr(0, 40)));
    }
    const std::string_view keys = step.keys;
    for (std::size_t at = 0; at < keys.size();) {
      // A key code goes whole.
      const std::size_t length = keys[at] == '\x1b' && keys.size() - at >= 3 ? 3 : 1;
      SendReceiving(session, keys.substr(at, length));
      if (!taken(::testing::PrintToString(keys.substr(at, length)))) return false;
      at += length;
    }
    return true;
  };
  bool going = taken("the start");
  for (const Step& step : Steps()) {
    const std::size_t faults_before = ReadFile(log).size();
    going = going && play(step);
    if (!going) break;
    if (step.draws_only) played.faults.drawing += ReadFile(log).substr(faults_before);
    if (step.shot != nullptr) {
      const TerminalScreen& screen = ScreenNow(session);
      played.shots.push_back(
          {step.shot, screen.TextWithScrolledRows(), screen.CursorRow(), screen.CursorColumn()});
    }
  }
  if (going) {
    Send(session, "\x04");
    Outcome ending;
    EXPECT_TRUE(WaitForEnd(session, ending));
    EXPECT_EQ(ending.exit_status, 0);
  } else if (Outcome ending; WaitUntilEnded(session.pid, {}) && WaitForEnd(session, ending)) {
    ADD_FAILURE() << "the program ended: status " << ending.exit_status << " ("
                  << (ending.signal != 0 ? SignalName(ending.signal) : "no signal") << "); "
                  << DescribeScreen(ScreenNow(session));
  } else {
    kill(session.pid, SIGKILL);
  }
  EndInputAndWait(session);
  played.faults.all = ReadFile(log);
  std::filesystem::remove(log);
  return played;
}

std::string Described(const Shot& shot) {
  return shot.text + "cursor at row " + std::to_string(shot.cursor_row) + ", column " +
         std::to_string(shot.cursor_column);
}

TEST(LineEditingCutWrites, ScreenIsTheSame) {
  if (!QUAVIX_LINE_EDITING_BUILT || UnderRunner()) GTEST_SKIP() << "no POSIX terminal to edit";
  if (!PreloadsWork()) GTEST_SKIP() << kNoPreloads;
  if (!WaitsSeen()) GTEST_SKIP() << kEmulated;
  const Played whole = RunSession(false);
  ASSERT_FALSE(HasFailure());
  // The session does what it is meant to: the search shows its row, Ctrl-L takes the line to the
  // top.
  ASSERT_EQ(whole.shots.size(), 10U);
  EXPECT_NE(whole.shots[5].text.find("\nbck:i3\n"), std::string::npos) << Described(whole.shots[5]);
  EXPECT_EQ(whole.shots[8].cursor_row, 0) << Described(whole.shots[8]);
  const Played cut = RunSession(true);
  ASSERT_EQ(cut.shots.size(), whole.shots.size());
  for (std::size_t i = 0; i < whole.shots.size(); ++i) {
    EXPECT_EQ(Described(cut.shots[i]), Described(whole.shots[i])) << whole.shots[i].at;
  }
  const auto count = [](const std::string& faults, char kind) {
    return std::count(faults.begin(), faults.end(), kind);
  };
  EXPECT_GT(count(cut.faults.drawing, 'i'), 0) << "no write of the drawing was interrupted";
  EXPECT_GT(count(cut.faults.drawing, 's'), 0) << "no write of the drawing was cut short";
  RecordProperty("Interrupted", std::to_string(count(cut.faults.all, 'i')));
  RecordProperty("CutShort", std::to_string(count(cut.faults.all, 's')));
  RecordProperty("DrawingInterrupted", std::to_string(count(cut.faults.drawing, 'i')));
  RecordProperty("DrawingCutShort", std::to_string(count(cut.faults.drawing, 's')));
}

}  // namespace
}  // namespace quavix::testing
