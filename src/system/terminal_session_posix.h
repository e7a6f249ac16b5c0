// The terminal of standard input while a reader holds it in a mode of its own: the one place under
// every reader of a person's terminal (the line editor's driver and plain reading). It takes the
// terminal (in the background the program first stops by SIGTTIN, as any reader there does),
// holds the reader's mode from the first line to a way out, meets Ctrl-Z (the terminal given back,
// the program stopped, the terminal taken again once it goes on) and waits for keys, meeting a
// request to end at once. Every way out gives the terminal back as found: the end, a request to
// end, a signal that ends the program, a failure, and a stop while the program is stopped.
#pragma once

#include <termios.h>

#include <cstddef>

#include "console/system_interface.h"

namespace quavix::os {

// Reads the settings of the terminal of standard input as found, before the program changes them;
// false where standard input tells none.
bool ReadFoundSettings(termios& found);

// Starts the session: from the first WaitForKey the terminal is held in `mode` (the settings
// found, ReadFoundSettings, with the reader's own changes), and given back as found on every way
// out. Ctrl-Z is met unless the caller set SIGTSTP to be ignored. With `watch_window`, a change of
// the window's size wakes the wait and is told. Called once.
void StartTerminalSession(const termios& mode, bool watch_window);

// What a wait for keys came to. Several may be told at once.
struct KeyWait {
  Status status;         // kStopped: a request to end; kFailed: the mode could not be set
  bool keys = false;     // keys wait to be read, or the terminal ended or failed (the read tells)
  bool resumed = false;  // the program stopped and went on: the screen may show anything now
  bool resized = false;  // the window may have changed its size (also after a stop)
  // Where the terminal was taken (at the start, and again after a stop): the bytes it held then,
  // typed while the program did not hold it, which the terminal's own line mode has edited and
  // echoed as found.
  std::size_t typed_ahead = 0;
};

// Waits until keys can be read, the window changed its size (with `watch_window`) or the program
// went on after a stop, taking the terminal where the program does not hold it (after a stop, or
// at the first call).
KeyWait WaitForKey();

// Whether the program is in the foreground of its terminal; where the terminal cannot tell, the
// program takes itself to be.
bool InForeground();

// Gives the terminal its found settings back at once, where the program changed them and is in
// the foreground; does nothing otherwise. Input typed ahead stays for whoever reads next.
// Async-signal-safe.
void GiveTerminalBack();

}  // namespace quavix::os
