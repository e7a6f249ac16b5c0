#include "system/held_terminal_posix.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>

#include "system/signals_posix.h"

namespace quavix::os {
namespace {

// The settings found, and whether the program's own are set since; a handler reads both.
termios found_settings{};
volatile std::sig_atomic_t terminal_changed = 0;

// The signals that end a process without a request to end end it as they would, but for the
// terminal, which is given back first. They write out no answers.
extern "C" void OnFatalSignal(int signal) {
  GiveTerminalBack();
  RaiseAsIfUnhandled(signal);
}

}  // namespace

bool ReadFoundSettings(termios& found) {
  if (tcgetattr(STDIN_FILENO, &found_settings) != 0) return false;
  found = found_settings;
  return true;
}

void NoteTerminalChanged() {
  static bool handled = false;
  if (!handled) InstallOnEndingSignals(OnFatalSignal);
  handled = true;
  terminal_changed = 1;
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
