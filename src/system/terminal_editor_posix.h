// The line editor at a person's terminal: the driver of the editor's core (console/line_editor.h)
// over the terminal session. It reads what the terminal has (up to 64 KiB at a time), feeds the
// core, writes the core's drawing through the program's one write loop, and tells the core of a
// change of the window's size and of a stop by Ctrl-Z. Used only by system_posix.cc, where
// standard input and standard output are both terminals.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string_view>

#include "console/system_interface.h"

namespace quavix::os {

// How the editor's drawing is written to standard output: as the program's own output, which
// keeps a failure for the next answer to report.
using ScreenWrite = Status (*)(std::string_view& bytes);

// Starts the editor over the terminal of standard input, found in lines with echo (`found`, as
// ReadFoundSettings read them), drawing through `write`.
void StartTerminalEditor(const termios& found, ScreenWrite write);

// Waits for the next line typed and copies up to `size` of its bytes, its line feed included; the
// rest comes with the next calls. A line longer than the editor holds comes in pieces, the same
// bytes as typed. Size 0 at the end of input (Ctrl-D on an empty line, or a terminal that hangs
// up).
Read ReadTerminalEditor(char* buffer, std::size_t size);

// Whether the editor holds keys or bytes of a line not handed on yet, so that a read takes no
// wait.
bool TerminalEditorHolds();

// Writes `bytes`, the program's output, after the editor's drawing of the line handed on last,
// which waits for it so that the line and its answer go in one write; removes from `bytes` what
// it wrote. With no bytes, it writes what the editor has drawn.
Status WriteAfterDrawing(std::string_view& bytes);

}  // namespace quavix::os
