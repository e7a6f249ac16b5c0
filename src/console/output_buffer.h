// Line output on the standard streams, the way the calculator needs it; line input is
// line_reader.h.
//
// Output goes to a terminal line by line, and to anything else through a 128-byte buffer that is
// written out when it is full and at the end; on POSIX a thread of its own writes those blocks
// (system/system_posix.cc).
// Every failure of the console is fatal: Fatal() reports it and ends the program with status 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "notes/text_rooms.h"

namespace quavix {

// Prepares the standard streams; called once, before any other function here.
void InitConsole();

// Sets up that a request to end writes out the answers given so far; called once, before the
// command loop starts.
void MeetRequestsToEnd();

// Writes one line to standard output, followed by the platform's line break.
void WriteLine(std::string_view text);

// The room for writing the next output line in place, at the end of the buffered output; valid
// until the next call of a function here. EndLine(length), for a text of that length written at
// its start, then writes that text as WriteLine would, without copying it.
LineRoom LineSpace();
void EndLine(std::size_t length);

// Writes out whatever output is still buffered. Called once, at the normal end of the program.
void FinishOutput();

// Writes out buffered output as far as the stream takes it without waiting long, reports
// "quavix: <what>: <reason>" on standard error and ends the program with status 1.
[[noreturn]] void Fatal(std::string_view what, std::string_view reason);

}  // namespace quavix
