#include "system/plain_terminal_posix.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "system/held_terminal_posix.h"
#include "system/signals_posix.h"

namespace quavix::os {
namespace {

// The settings of the program's own: those found, but for lines.
termios key_settings{};
bool held = false;

// The end-of-file key as found, which ends the input at the start of a line as it did in lines;
// elsewhere in a line it is a byte of the line. Whether the next byte starts a line, and whether
// that key has come.
cc_t end_key = 0;
bool at_line_start = true;
bool ended = false;

// Ctrl-Z, noticed by the handler and dealt with by the read.
volatile std::sig_atomic_t suspend_requested = 0;

extern "C" void OnSuspendKey(int /*signal*/) {
  suspend_requested = 1;
  WakeProgram();
}

// Sets the program's settings where they are not set. In the background the program first stops
// by SIGTTIN, as any reader there does; where it is still there once it goes on (the signal
// ignored), the terminal is read as it is, and the system stops or refuses the read.
void TakeTerminal() {
  if (held) return;
  if (!InForeground() && !IsIgnored(SIGTTIN)) kill(0, SIGTTIN);
  if (!InForeground()) return;
  NoteTerminalChanged();
  held = tcsetattr(STDIN_FILENO, TCSANOW, &key_settings) == 0;
}

// Ctrl-Z: gives the terminal back as it was found and stops the program; the next read takes it
// again.
void Suspend() {
  suspend_requested = 0;
  GiveTerminalBack();
  held = false;
  RaiseAsIfUnhandled(SIGTSTP);
  InstallHandler(SIGTSTP, OnSuspendKey);
}

// Waits until a key can be read, meeting Ctrl-Z on the way; false where a request to end stopped
// the wait (errno EINTR).
bool WaitForKey() {
  while (true) {
    if (StopSignal() != 0) {
      errno = EINTR;
      return false;
    }
    if (suspend_requested != 0) {
      Suspend();
      continue;
    }
    TakeTerminal();
    // The read comes only once there is something to read, so that a signal breaks the wait
    // for it, also when it comes just before.
    if (WaitFor(STDIN_FILENO, Ready::kToRead, kForever) != Wait::kWoken) return true;
  }
}

}  // namespace

bool StartPlainTerminal() {
  termios found{};
  if (!ReadFoundSettings(found) || (found.c_lflag & (ECHO | ICANON)) != (ECHO | ICANON)) {
    return false;
  }
  key_settings = found;
  key_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  key_settings.c_cc[VMIN] = 1;
  key_settings.c_cc[VTIME] = 0;
  end_key = found.c_cc[VEOF];
  // Signals set to be ignored stay ignored: with SIGTSTP so, Ctrl-Z does not stop the program.
  InstallHandler(SIGTSTP, OnSuspendKey);
  TakeTerminal();
  return true;
}

std::ptrdiff_t ReadPlainTerminal(char* buffer, std::size_t size) {
  if (ended) return 0;
  if (!WaitForKey()) return -1;
  // A byte at a time, so that what comes after the end-of-file key stays for whoever reads next,
  // as the kernel's lines left it; the first one waited for, then as many as have come.
  std::size_t count = 0;
  while (count < size) {
    char byte = 0;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n < 0 && count == 0) {
      // Read again, after a look at what the signal asked for.
      if (errno == EAGAIN || errno == EWOULDBLOCK) errno = EINTR;
      return -1;
    }
    if (n <= 0) break;
    if (at_line_start && end_key != _POSIX_VDISABLE && static_cast<cc_t>(byte) == end_key) {
      ended = true;
      break;
    }
    buffer[count++] = byte;
    at_line_start = byte == '\n';
    if (WaitFor(STDIN_FILENO, Ready::kToRead, std::chrono::milliseconds(0)) != Wait::kReady) break;
  }
  return static_cast<std::ptrdiff_t>(count);
}

}  // namespace quavix::os
