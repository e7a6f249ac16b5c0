// Line output on the standard streams, the way the calculator needs it; line input is
// line_reader.h.
//
// Output goes to a terminal line by line, and to anything else through a 128-byte buffer that is
// written out when it is full and at the end; on POSIX a thread of its own writes those blocks
// (src/system/). A failure of the console ends the program (EndFailed, console/program_end.h). A
// request to end stops the output: the functions that write say so, and the program hands it up
// to its top, where EndByRequest writes out what is left.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/program_end.h"
#include "console/system_interface.h"
#include "notes/text_rooms.h"

namespace quavix {

// The answer to a command is written in place, in the room for a line past the buffered output.
// The sizes that this rests on, each at most the next:
//   kLengthTextRoom (48, notes/text_rooms.h): what LengthText writes, the longest length text and
//     the fixed-size blocks that it copies past its end; command_loop.cc writes it in this room.
//   kLineSpaceSize (64): the room for a line that LineSpace() hands out; WriteLine sends every
//     line of at most this length through it.
//   < os::kOutputBlockSize (128): the output buffer holds less than a block between lines, and
//     once a line in the room makes it a block or more, one block is written out: what is left
//     must again be less than a block. Past the buffered output lies the room for a line and its
//     line break, kLineSpaceSize + 2 bytes (output_buffer.cc).
inline constexpr std::size_t kLineSpaceSize = 64;

// Prepares the standard streams; called once, before any other function here.
void InitConsole();

// Writes one line to standard output, followed by the platform's line break. False once a request
// to end has stopped the output: nothing more is to be written then.
bool WriteLine(std::string_view text);

// The room for writing the next output line in place, at the end of the buffered output; valid
// until the next call of a function here. EndLine(length), for a text of that length written at
// its start, then writes that text as WriteLine would, without copying it.
TextRoom<kLineSpaceSize> LineSpace();
bool EndLine(std::size_t length);

// Writes out whatever output is still buffered, at the normal end of the program; kStopped where a
// request to end stopped it or the output before.
Ran FinishOutput();

// Writes out, within one deadline of the writes (os::BoundWrites), the blocks handed over and the
// buffer, as far as the stream takes them; for the program's end (program_end.h).
os::Status WriteOutInTime();

}  // namespace quavix
