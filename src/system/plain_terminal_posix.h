// Plain reading of a person's terminal, where no line editor works on it: for a terminal type
// that moves no cursor (TERM unset, empty or "dumb"), and for a terminal found not to echo, which
// belongs to a program that drives quavix. The program reads key by key and edits as the
// terminal's own line mode would (plain_line), echoing where the terminal was found to echo, so
// that a line of any length reaches it whole (the kernel's lines hold at most 4095 bytes). Used
// only by system_posix.cc.
#pragma once

#include <termios.h>

#include <cstddef>

#include "console/system_interface.h"

namespace quavix::os {

// Starts plain reading over the terminal of standard input, found in lines (ICANON) with
// `found`, which are its settings as ReadFoundSettings read them.
void StartPlainTerminal(const termios& found);

// Waits for the next line typed and copies up to `size` of its bytes, its line feed included;
// the rest comes with the next calls. Size 0 at the end of input (the end-of-file key at the
// start of a line, or a terminal that hangs up).
Read ReadPlainTerminal(char* buffer, std::size_t size);

// Whether plain reading holds keys or bytes of a line not handed on yet, so that a read takes no
// wait.
bool PlainTerminalHolds();

}  // namespace quavix::os
