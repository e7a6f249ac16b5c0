// Plain reading of a person's terminal, where no line editor works on it: the terminal passes on
// each key at once, with the kernel's echo and every other setting as found, so that a line of
// any length reaches the program whole (the kernel's lines hold at most 4095 bytes). Used only by
// system_posix.cc.
#pragma once

#include <cstddef>

namespace quavix::os {

// Sets the terminal of standard input to pass on each key at once where it was found in lines
// with echo; false where it was not (no terminal, or one set not to echo or to single keys, which
// belongs to a program that drives it), and then it is read as it is.
bool StartPlainTerminal();

// Waits for input and copies up to `size` of the bytes typed, as they come. Returns the count, 0
// at the end of input (the end-of-file key, Ctrl-D, at the start of a line, or a terminal that
// hangs up), or -1 on failure or when a signal asks the program to end (errno EINTR).
std::ptrdiff_t ReadPlainTerminal(char* buffer, std::size_t size);

}  // namespace quavix::os
