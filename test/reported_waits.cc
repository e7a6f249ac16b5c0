/*
 * Turns the lines a program appends to an unlinked temporary file into a record of which threads
 * are inside a call that may wait. TakeReports brings the shared WaitReports up to date, and
 * InCall only looks at that state, so its answer is as old as the last TakeReports.
 */
#include "reported_waits.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace quavix::testing {

WaitReports::~WaitReports() {
  if (fd >= 0) close(fd);
  if (program_fd >= 0) close(program_fd);
}

std::shared_ptr<WaitReports> OpenWaitReports() {
  auto reports = std::make_shared<WaitReports>();
  std::string path = (std::filesystem::temp_directory_path() / "quavix_waits_XXXXXX").string();
  const int created = mkstemp(path.data());
  if (created < 0) throw std::runtime_error(std::string("mkstemp: ") + std::strerror(errno));
  close(created);
  // Opening the file twice gives each side its own offset, so the program's appends never move the
  // place where the tests read on.
  reports->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  reports->program_fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // The nameless file lasts until its last descriptor closes.
  unlink(path.c_str());
  if (reports->fd < 0 || reports->program_fd < 0) {
    throw std::runtime_error(std::string("open of the file of waits: ") + std::strerror(errno));
  }
  return reports;
}

void TakeReports(WaitReports& reports) {
  char buffer[4096];
  for (ssize_t n; (n = read(reports.fd, buffer, sizeof buffer)) > 0;) {
    reports.partial.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t start = 0;
  for (std::size_t end; (end = reports.partial.find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::istringstream line(reports.partial.substr(start, end - start));
    long thread = 0;
    char what = 0;
    std::string detail;
    if (!(line >> thread >> what >> detail)) continue;
    ++reports.lines;
    if (what == 's') {
      reports.window = detail;
      reports.window_line = reports.lines;
      continue;
    }
    if (what != 'e') {
      reports.calls[thread] = {what, detail, reports.lines};
      continue;
    }
    const auto call = reports.calls.find(thread);
    if (call == reports.calls.end()) continue;
    // A negative result adds nothing: "7 r 0" then "7 e 12" adds 12, while "7 e -1" adds 0.
    if (call->second.what == 'r') reports.stdin_read += std::max(0LL, std::stoll(detail));
    reports.calls.erase(call);
  }
  // An unfinished last line stays for the next call to complete.
  reports.partial.erase(0, start);
}

bool InCall(const WaitReports& reports, Direction direction, long thread, std::size_t after) {
  return std::any_of(reports.calls.begin(), reports.calls.end(), [&](const auto& call) {
    const auto& [what, detail, line] = call.second;
    if ((thread != 0 && call.first != thread) || line <= after) return false;
    if (direction == Direction::kIn) {
      return what == 'r' || (what == 'w' && detail.find('i') != std::string::npos);
    }
    return what == 'O' || (what == 'w' && detail.find('o') != std::string::npos);
  });
}

}  // namespace quavix::testing
