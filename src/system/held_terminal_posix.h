// The terminal of standard input while the program holds it in a mode of its own, from the first
// line to the end: the line editor's, or single keys with the kernel's echo for plain reading.
// Every way out gives it back as it was found: the end, a stop by Ctrl-Z, a request to end, a
// signal that ends the program, a failure.
#pragma once

#include <termios.h>

namespace quavix::os {

// Reads the settings of the terminal of standard input as found, before the program changes them,
// into `found`, and keeps them to give back; false where standard input tells none.
bool ReadFoundSettings(termios& found);

// Tells that the program has set, or is about to set, the terminal's settings: from now on they are
// given back as found by GiveTerminalBack, also before a signal ends the program without a request
// to end (SIGQUIT, a fault, the timers, ...), which then ends it as it would.
void NoteTerminalChanged();

// Whether the program is in the foreground of its terminal: a background process that sets the
// terminal is stopped for it. Where the terminal cannot tell, the program takes itself to be it.
bool InForeground();

// Gives the terminal its found settings back at once, where the program changed them and is in the
// foreground; does nothing otherwise. Input typed ahead stays for whoever reads next.
// Async-signal-safe.
void GiveTerminalBack();

}  // namespace quavix::os
