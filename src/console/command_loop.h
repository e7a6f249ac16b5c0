// The command loop and the routines it is built from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/output_buffer.h"

namespace quavix {

inline constexpr std::string_view SyntaxErrorText = "Syntax Error !";

// True for the space and the horizontal tab.
constexpr bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

// The text without any space or tab, wherever they stand, written at the start of `room`, whose
// storage serves again for every line; valid until the next call with the same room.
std::string_view RemoveBlanks(std::string_view text, std::string& room);

// True for "exit", "quit" and "q", compared exactly.
bool IsQuitCommand(std::string_view text);

// Writes the answer to a line that is not a command; false once a request to end stopped the
// output.
bool PrintSyntaxError();

// Writes the length as one line of note-length text; false as PrintSyntaxError.
bool PrintLength(std::int32_t ticks);

// Reads commands from standard input and answers each with the new total, until a quit command or
// the end of input (kDone), or until a request to end stops the input or the output (kStopped).
Ran RunCommandLoop();

}  // namespace quavix
