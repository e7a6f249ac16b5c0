// Line editing and history at an interactive POSIX terminal (line_editor_posix.cc, with libedit),
// or none (line_editor_none.cc, for builds without it). Used only by system_posix.cc, and only
// when standard input and standard output are both terminals.
#pragma once

#include <cstddef>

namespace quavix::os {

// Sets the line editor up on the terminal of standard input and output; false when it cannot
// work there (no line editing in this build, no terminal type or one the system does not know),
// and then standard input is read as it comes.
bool StartLineEditor();

// Waits for the next line typed and copies up to `size` of its bytes, the line feed included, as
// typed; the rest of a long line comes with the next calls. Returns the count, 0 at the end of
// input (Ctrl-D on an empty line), or -1 on failure or when a signal asks the program to end
// (errno EINTR).
std::ptrdiff_t ReadEditedLine(char* buffer, std::size_t size);

}  // namespace quavix::os
