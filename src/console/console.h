// Line input and output on the standard streams, the way the calculator needs them.
//
// Input is read in large blocks and split into lines. Output goes to a terminal line by line, and
// to anything else through a 128-byte buffer that is written out when it is full and at the end.
// Every failure of the console is fatal: Fatal() reports it and ends the program with status 1.
#pragma once

#include <string>
#include <string_view>

namespace quavix {

// Prepares the standard streams; called once, before any other function here.
void InitConsole();

// Reads the next line of standard input, without its line end and without any carriage return,
// and points `line` at it until the next call. Returns false at the end of input; a last line
// without a line end is still delivered.
bool ReadLine(std::string_view& line);

// Writes one line to standard output, followed by the platform's line break.
void WriteLine(std::string_view text);

// Writes out whatever output is still buffered. Called once, at the normal end of the program.
void FinishOutput();

// Writes out buffered output as far as it goes, reports "quavix: <what>: <reason>" on standard
// error and ends the program with status 1.
[[noreturn]] void Fatal(std::string_view what, std::string_view reason);

}  // namespace quavix
