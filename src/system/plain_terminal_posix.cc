#include "system/plain_terminal_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "console/plain_line.h"
#include "system/signals_posix.h"
#include "system/stream_write_posix.h"
#include "system/terminal_session_posix.h"

namespace quavix::os {
namespace {

// The most read from the terminal at once.
constexpr std::size_t kReadSize = std::size_t{64} * 1024;

struct PlainTerminal {
  PlainLine line;
  int echo_fd = -1;
  // The keys of the last read not yet fed to the line, and the bytes of lines handed on that the
  // console layer has not taken yet.
  std::string keys;
  std::size_t keys_taken = 0;
  // The keys that the terminal echoed itself, typed while the program did not hold it: those yet
  // to be read, and the end of those in `keys`.
  std::size_t echoed_unread = 0;
  std::size_t echoed_end = 0;
  std::string lines;
  std::size_t lines_taken = 0;
  bool ended = false;
};
PlainTerminal plain;

ssize_t SystemWrite(int fd, const void* bytes, std::size_t size) { return write(fd, bytes, size); }

int KeyOf(const termios& found, int index) {
  const cc_t key = found.c_cc[index];
  return key == _POSIX_VDISABLE ? kNoKey : key;
}

bool SameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return isatty(b) == 1 && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

// Where the echo of standard input's terminal goes: that terminal, through standard input where
// it is open for writing, or standard output where that is the same terminal, or the terminal
// opened anew; -1 where none of them works.
int EchoDescriptor() {
  const int flags = fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return STDIN_FILENO;
  if (SameTerminal(STDIN_FILENO, STDOUT_FILENO)) return STDOUT_FILENO;
  const char* name = ttyname(STDIN_FILENO);
  const int fd = name == nullptr ? -1 : open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Above the standard streams, so that a closed one stays closed.
  const int above = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return above;
}

// Feeds the keys read to the line, echoes them, and hands on a line that ended or a head cut off.
Status FeedKeys() {
  std::string shown_echo;
  std::string_view rest = std::string_view(plain.keys).substr(plain.keys_taken);
  const bool echoed = plain.keys_taken < plain.echoed_end;
  if (echoed) rest = rest.substr(0, plain.echoed_end - plain.keys_taken);
  const bool echo = plain.line.echo;
  plain.line.echo = echo && !echoed;
  const PlainFed fed = FeedPlainKeys(plain.line, rest, shown_echo);
  plain.line.echo = echo;
  plain.keys_taken += fed.taken;
  std::string_view shown = shown_echo;
  const Status status =
      WriteAll(plain.echo_fd, shown, {WaitPolicy::kBreakable, true, {}}, SystemWrite);
  if (fed.kind == PlainFed::kEnd) plain.ended = true;
  if (fed.kind == PlainFed::kLine || fed.kind == PlainFed::kPart) {
    plain.lines.assign(plain.line.text);
    if (fed.kind == PlainFed::kLine) plain.lines.push_back('\n');
    plain.lines_taken = 0;
    NextPlainLine(plain.line, fed.kind);
  }
  return status;
}

}  // namespace

void StartPlainTerminal(const termios& found) {
  plain.line.keys = {KeyOf(found, VERASE), KeyOf(found, VKILL), KeyOf(found, VWERASE),
                     KeyOf(found, VEOF)};
  termios mode = found;
  mode.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  mode.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  plain.echo_fd = (found.c_lflag & ECHO) != 0 ? EchoDescriptor() : -1;
  plain.line.echo = plain.echo_fd >= 0;
  // Where the program has nowhere to echo, the kernel's echo stays.
  if (plain.line.echo) mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  StartTerminalSession(mode, false);
}

bool PlainTerminalHolds() {
  return plain.lines_taken < plain.lines.size() || plain.keys_taken < plain.keys.size();
}

Read ReadPlainTerminal(char* buffer, std::size_t size) {
  while (true) {
    if (plain.lines_taken < plain.lines.size()) {
      const std::size_t n = std::min(size, plain.lines.size() - plain.lines_taken);
      std::copy_n(plain.lines.data() + plain.lines_taken, n, buffer);
      plain.lines_taken += n;
      return {{}, n};
    }
    if (plain.ended) return {};
    if (StopSignal() != 0) return {{Status::kStopped}};
    if (plain.keys_taken < plain.keys.size()) {
      const Status status = FeedKeys();
      if (status.kind != Status::kOk) return {status};
      continue;
    }
    const KeyWait waited = WaitForKey();
    if (waited.status.kind != Status::kOk) return {waited.status};
    plain.echoed_unread += waited.typed_ahead;
    if (!waited.keys) continue;
    plain.keys.resize(kReadSize);
    const ssize_t n = read(STDIN_FILENO, plain.keys.data(), plain.keys.size());
    plain.keys.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    plain.keys_taken = 0;
    plain.echoed_end = std::min(plain.echoed_unread, plain.keys.size());
    plain.echoed_unread -= plain.echoed_end;
    if (n == 0) return {};
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return {Failed(errno)};
    }
  }
}

}  // namespace quavix::os
