// The system interface: the few operating-system calls under the console layer, implemented once
// per platform in src/system/ (system_posix.cc, system_win32.cc) and by the tests' stand-in.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quavix::os {

// The text rules of the platform: the line break written after every output line, and whether the
// character 26 (Ctrl-Z) ends an input line, as it does on Windows. They are constants, so that the
// line of every answer is put together without reading them. QUAVIX_CTRL_Z_ENDS_LINE gives a
// build the other rule for Ctrl-Z (the command-loop fuzzer tries both).
#ifdef _WIN32
inline constexpr std::string_view kLineBreak = "\r\n";
#else
inline constexpr std::string_view kLineBreak = "\n";
#endif
#ifndef QUAVIX_CTRL_Z_ENDS_LINE
#ifdef _WIN32
#define QUAVIX_CTRL_Z_ENDS_LINE 1
#else
#define QUAVIX_CTRL_Z_ENDS_LINE 0
#endif
#endif
inline constexpr bool kCtrlZEndsLine = QUAVIX_CTRL_Z_ENDS_LINE != 0;

// Puts the standard streams into the state the console layer expects: raw bytes, and no signal on
// a closed pipe or at a file-size limit, so that such a write fails instead. Called first.
void InitStreams();

// Sets up how a request from outside to end the program is met, for the command loop (an option
// is answered without it): Ctrl-C, SIGTERM or SIGHUP, and on Windows also Ctrl-Break and the
// closing of the console window. Such a request calls `write_out`, which writes out the buffered
// answers through WriteStdout, and then ends the process the way the request would have (by the
// same signal on POSIX). On POSIX that happens wherever the program's thread waits, for input,
// for the output to take more, or for the writer; on Windows on the thread of the console's
// control handler, under the output lock, for which it waits a moment at most. From then on
// writes are bounded, as after BoundWrites(). A request that the caller set to be ignored stays
// ignored.
void MeetRequestsToEnd(void (*write_out)());

// Guards the output buffer against `write_out` on another thread; nothing where there is none.
void LockOutput();
void UnlockOutput();

// Whether standard output is an interactive console, which gets every line at once.
bool StdoutIsConsole();

// Reads up to `size` bytes of standard input, through the line editor where standard input and
// output are both a terminal that it can work on. Returns the count, 0 at the end of input (a
// broken pipe included), or -1 on failure.
std::ptrdiff_t ReadStdin(char* buffer, std::size_t size);

// Output to a file or pipe goes in blocks of this size, each one write of its own.
inline constexpr std::size_t kOutputBlockSize = 128;

// Hands a block over to be written after those before it. On POSIX a thread of its own writes the
// blocks, so that the program works out the next answers while the system takes the last ones;
// elsewhere, or where that thread cannot start, the block is written at once. False once a write
// of standard output has failed: from then on nothing more is written, and LastErrorText() tells
// why. A failed write of the thread shows some blocks later, at the latest in FlushStdout or
// WriteStdout.
bool QueueStdout(std::span<const char, kOutputBlockSize> block);

// Waits until every block handed over is written; false as QueueStdout.
bool FlushStdout();

// Writes all of `bytes` to standard output, after every block handed over; false as QueueStdout.
bool WriteStdout(std::string_view bytes);

// From now on no write of standard output waits long for the output to take more: the blocks not
// written yet and what comes after them are written as far as the output takes them, and once a
// write makes no progress for about a tenth of a second, the rest is dropped without a failure.
// For the ends of the program that do not wait for the output: a request to end, a fatal failure.
void BoundWrites();

// Whether a read of standard input would wait, as nothing has come to read yet.
bool StdinWouldWait();

// Writes `bytes` to standard error as far as it goes.
void WriteStderr(std::string_view bytes);

// The reason of the failure that the last call above reported.
std::string LastErrorText();

// The first command-line argument that is not empty; the empty text when there is none.
std::string FirstArgument(int argc, char** argv);

// Ends the process at once with `status`, the terminal given back as it was found.
[[noreturn]] void Exit(int status);

}  // namespace quavix::os
