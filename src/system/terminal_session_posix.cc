#include "system/terminal_session_posix.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "system/signals_posix.h"
#include "system/stream_write_posix.h"

namespace quavix::os {
namespace {

// The settings found and the reader's mode. Whether the mode is set is read by handlers too.
termios found_settings{};
termios mode_settings{};
volatile std::sig_atomic_t terminal_changed = 0;

// Whether the terminal was taken once: a later take follows a stop.
bool taken_before = false;

// Ctrl-Z and a change of the window's size, noticed by the handlers and met by WaitForKey.
volatile std::sig_atomic_t suspend_requested = 0;
volatile std::sig_atomic_t window_changed = 0;

extern "C" void OnSuspendKey(int /*signal*/) {
  suspend_requested = 1;
  WakeProgram();
}

extern "C" void OnWindowChange(int /*signal*/) {
  window_changed = 1;
  WakeProgram();
}

// The signals that end a process without a request to end end it as they would, but for the
// terminal, which is given back first. They write out no answers.
extern "C" void OnFatalSignal(int signal) {
  GiveTerminalBack();
  RaiseAsIfUnhandled(signal);
}

// Ctrl-Z: gives the terminal back as found and stops the program; the next wait takes it again.
void Suspend() {
  suspend_requested = 0;
  GiveTerminalBack();
  RaiseAsIfUnhandled(SIGTSTP);
  InstallHandler(SIGTSTP, OnSuspendKey);
}

// Sets the reader's mode where it is not set. In the background the program first stops by
// SIGTTIN, as any reader there does; where it is still there once it goes on (the signal ignored,
// or no shell to resume it), the terminal is left as it is, and the read after it is stopped or
// refused by the system.
Status TakeTerminal(KeyWait& waited) {
  if (terminal_changed != 0) return {};
  if (!InForeground() && !IsIgnored(SIGTTIN)) kill(0, SIGTTIN);
  if (!InForeground()) return {};
  terminal_changed = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode_settings) != 0) {
    terminal_changed = 0;
    // A terminal that hung up tells so at the read, as the end of its input.
    if (errno != EIO) return Failed(errno);
  }
  waited.resumed = waited.resumed || taken_before;
  taken_before = true;
  // Counted once the mode is set: in lines the terminal would count whole lines only.
  int held = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &held) == 0 && held > 0) {
    waited.typed_ahead += static_cast<std::size_t>(held);
  }
  return {};
}

}  // namespace

bool ReadFoundSettings(termios& found) {
  if (tcgetattr(STDIN_FILENO, &found_settings) != 0) return false;
  found = found_settings;
  return true;
}

void StartTerminalSession(const termios& mode, bool watch_window) {
  mode_settings = mode;
  InstallOnEndingSignals(OnFatalSignal);
  // Signals set to be ignored stay ignored: with SIGTSTP so, Ctrl-Z does not stop the program.
  InstallHandler(SIGTSTP, OnSuspendKey);
  // A resize comes at any moment, also while the reader writes: that write goes on.
  if (watch_window) InstallRestartingHandler(SIGWINCH, OnWindowChange);
}

KeyWait WaitForKey() {
  KeyWait waited;
  while (true) {
    if (StopSignal() != 0) {
      waited.status = {Status::kStopped};
      return waited;
    }
    if (suspend_requested != 0) {
      Suspend();
      continue;
    }
    waited.status = TakeTerminal(waited);
    if (waited.status.kind != Status::kOk) return waited;
    if (window_changed != 0) {
      window_changed = 0;
      waited.resized = true;
    }
    // The window may have changed while the program was stopped.
    if (waited.resumed) waited.resized = true;
    // The read comes only once there is something to read, so that a signal breaks the wait for
    // it, also when it comes just before. What the reader has to draw goes first.
    const std::chrono::milliseconds timeout =
        waited.resumed || waited.resized ? std::chrono::milliseconds(0) : kForever;
    const Wait wait = WaitFor(STDIN_FILENO, Ready::kToRead, timeout);
    if (wait == Wait::kWoken) continue;
    waited.keys = wait == Wait::kReady;
    return waited;
  }
}

bool InForeground() {
  const pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

void GiveTerminalBack() {
  // Immediately, as output that the terminal holds back must not hold up the end.
  if (terminal_changed == 0 || !InForeground()) return;
  terminal_changed = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &found_settings);
}

}  // namespace quavix::os
