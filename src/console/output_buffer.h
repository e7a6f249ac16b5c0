// Line output on the standard streams, the way the calculator needs it; line input is
// line_reader.h.
//
// Output goes to a terminal line by line, and to anything else through a 128-byte buffer that is
// written out when it is full and at the end; on POSIX a thread of its own writes those blocks
// (src/system/). A failure of the console is fatal: Fatal() reports it and ends the program with
// status 1. A request to end stops the output: the functions that write say so, and the program
// hands it up to its top, where EndOnRequest writes out what is left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "notes/invariant_checks.h"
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

// The room for writing one output line in place: kLineSpaceSize writable bytes, whatever they
// hold.
class LineRoom {
 public:
  // The kLineSpaceSize bytes from `at` on in `storage`, which must hold them.
  static LineRoom Within(std::span<char> storage, std::size_t at) {
    if constexpr (kCheckInvariants) {
      if (at > storage.size() || storage.size() - at < kLineSpaceSize) {
        TextRoomBroken("the room for a line: the storage is too small");
      }
    }
    return LineRoom(storage.data() + at);
  }

  [[nodiscard]] std::span<char, kLineSpaceSize> Bytes() const {
    return std::span<char, kLineSpaceSize>(start, kLineSpaceSize);
  }

 private:
  explicit LineRoom(char* first) : start(first) {}

  char* start;
};

// How a part of the program ended: done, or stopped by a request to end.
enum class Ran : std::uint8_t { kDone, kStopped };

// Prepares the standard streams; called once, before any other function here.
void InitConsole();

// Sets up that a request to end stops the output and the input; called once, before the command
// loop starts.
void MeetRequestsToEnd();

// Writes one line to standard output, followed by the platform's line break. False once a request
// to end has stopped the output: nothing more is to be written then.
bool WriteLine(std::string_view text);

// The room for writing the next output line in place, at the end of the buffered output; valid
// until the next call of a function here. EndLine(length), for a text of that length written at
// its start, then writes that text as WriteLine would, without copying it.
LineRoom LineSpace();
bool EndLine(std::size_t length);

// Writes out whatever output is still buffered, at the normal end of the program; kStopped where a
// request to end stopped it or the output before.
Ran FinishOutput();

// Writes out the answers given so far within one deadline, as far as the stream takes them, and
// ends the program the way the request to end would have. Called at the top of the program, once
// the output or the input was stopped.
[[noreturn]] void EndOnRequest();

// Writes out buffered output within one deadline, as far as the stream takes it, reports
// "quavix: <what>: <reason>" on standard error and ends the program with status 1.
[[noreturn]] void Fatal(std::string_view what, std::string_view reason);

}  // namespace quavix
