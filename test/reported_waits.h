// What a program started by the tests reports of its calls that may wait, through the library
// preloaded into it (wait_reports.cc): the tests read it to know, exactly, when the program waits
// for input or for its output to be taken.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace quavix::testing {

// The standard stream that the program waits on: its input, or its output.
enum class Direction { kIn, kOut };

// What the program has reported of its calls (test/wait_reports.cc), read from a file of the
// tests' own that it appends to: a file, so that the program never waits for the tests to read.
struct WaitReports {
  int fd = -1;               // the tests' descriptor for reading it
  int program_fd = -1;       // the program's, until it has started
  std::string partial;       // the start of a line still being written
  long long stdin_read = 0;  // the bytes that its reads of standard input have given
  std::size_t lines = 0;
  // Of each thread that is in a call it reported: what call ('r', 'o', 'O' or 'w'), its detail,
  // and the number of its report.
  struct Call {
    char what = 0;
    std::string detail;
    std::size_t line = 0;
  };
  std::map<long, Call> calls;
  std::string window;           // the size it was last given for its window, as "<rows>x<columns>"
  std::size_t window_line = 0;  // the number of that report
  WaitReports() = default;
  WaitReports(const WaitReports&) = delete;
  WaitReports& operator=(const WaitReports&) = delete;
  ~WaitReports();
};

// A file for a program's reports, open for the program to append to and for the tests to read.
std::shared_ptr<WaitReports> OpenWaitReports();

// Takes in what the program has reported since the last look.
void TakeReports(WaitReports& reports);

// Whether a thread is in a call that waits for standard input, or for standard output to take
// more, begun after the report numbered `after`; `thread`, when not 0, is the one thread looked at.
bool InCall(const WaitReports& reports, Direction direction, long thread = 0,
            std::size_t after = 0);

}  // namespace quavix::testing
