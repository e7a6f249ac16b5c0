// The few operating-system calls under the console layer, one implementation per platform
// (os_console_posix.cc, os_console_win32.cc).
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

// Puts the standard streams into the state the console layer expects (raw bytes, no signal on a
// closed pipe), and sets up how a request from outside
// to end the program is met: Ctrl-C, SIGTERM or SIGHUP, and on Windows also Ctrl-Break and the
// closing of the console window. Such a request calls `write_out`, which writes out the buffered
// answers, and then ends the process the way the request would have (by the same signal on
// POSIX). On POSIX that happens in the next ReadStdin; on Windows on the thread of the console's
// control handler, under the output lock, which waits for the lock and for the write-out a moment
// at most: a write that waits on a full pipe that nobody reads never keeps the program from
// ending. A request that the caller set to be ignored stays ignored.
void InitStreams(void (*write_out)());

// Guards the output buffer against `write_out` on another thread; nothing where there is none.
void LockOutput();
void UnlockOutput();

// Whether standard output is an interactive console, which gets every line at once.
bool StdoutIsConsole();

// Reads up to `size` bytes of standard input, through the line editor where standard input and
// output are both a terminal that it can work on. Returns the count, 0 at the end of input (a
// broken pipe included), or -1 on failure.
std::ptrdiff_t ReadStdin(char* buffer, std::size_t size);

// Output to a file or pipe goes in blocks of this size, each one write of its own. A block is
// filled where it is written from: StdoutBlock() is the room of the next block, which goes on
// for kOutputSpill bytes past it. What lies there when the block is handed over begins the block
// after it.
inline constexpr std::size_t kOutputBlockSize = 128;
inline constexpr std::size_t kOutputSpill = 80;
std::span<char, kOutputBlockSize + kOutputSpill> StdoutBlock();

// Hands the block at StdoutBlock() over, full, to be written after those before it. On POSIX a
// thread of its own writes the blocks, so that the program works out the next answers while the
// system takes the last ones; elsewhere the block is written at once. False once a write of
// standard output has failed: from then on nothing more is written, and LastErrorText() tells
// why. A failed write of the thread shows some blocks later, at the latest in FlushStdout or
// WriteStdout.
bool QueueStdout();

// Waits until every block handed over is written; false as QueueStdout.
bool FlushStdout();

// Writes all of `bytes` to standard output, after every block handed over; false as QueueStdout.
bool WriteStdout(std::string_view bytes);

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
