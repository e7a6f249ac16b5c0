// The system interface: the few operating-system calls under the console layer, implemented once
// per platform in src/system/ (system_posix.cc, system_win32.cc) and by the tests' stand-in.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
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

// How a call that may wait came back: done; failed, with the system's code of the reason
// (ReasonText); or stopped by a request from outside to end the program (Ctrl-C, SIGTERM or
// SIGHUP, and on Windows also Ctrl-Break and the closing of the console window). A stop is handed
// up to the top of the program, which writes out the answers given so far and ends the process
// by ExitByRequest.
struct Status {
  enum Kind : std::uint8_t { kOk, kFailed, kStopped };
  Kind kind = kOk;
  std::uint32_t error = 0;  // for kFailed
};

// The system's text for the code of a failure, as a reason of a fatal report.
std::string ReasonText(std::uint32_t error);

// Puts the standard streams into the state the console layer expects: raw bytes, and no signal on
// a closed pipe or at a file-size limit, so that such a write fails instead. Called first. Returns
// whether standard output is an interactive console, which gets every line at once.
bool InitStreams();

// From now on a request to end is caught, and stops the call that waits (a request that the
// caller set to be ignored stays ignored). An option is answered without it, before the command
// loop.
void CatchRequestsToEnd();

// Reads up to `size` bytes of standard input, through the line editor where standard input and
// output are both a terminal that it can work on. `size` is the count read, 0 at the end of
// input (a broken pipe included).
struct Read {
  Status status;
  std::size_t size = 0;
};
Read ReadStdin(char* buffer, std::size_t size);

// Output to a file or pipe goes in blocks of this size, each one write of its own.
inline constexpr std::size_t kOutputBlockSize = 128;

// Hands the block (of kOutputBlockSize bytes) over to be written after those before it: on POSIX
// the writer, a thread of its own, writes the blocks, so that the program works out the next
// answers while the system takes the last ones; elsewhere, or where that thread does not run, the
// program's thread writes it. Removes from `block` what it took, the whole block but where it was
// stopped. After a failure nothing more is written, and every later call fails the same way; a
// failed write of the writer shows some blocks later, at the latest in FlushStdout.
Status QueueStdout(std::string_view& block);

// Waits until every block handed over is written.
Status FlushStdout();

// Writes `bytes` to standard output after every block handed over, and removes from `bytes` what
// it wrote: on kStopped, the rest is left.
Status WriteStdout(std::string_view& bytes);

// The time that the program gives its output once it ends without waiting for it: on a request to
// end, or a fatal failure.
inline constexpr std::chrono::milliseconds kWriteOutTime{500};

// From now on the writes of standard output end kWriteOutTime from now, all together, however
// the output trickles; what the output has not taken by then is dropped without a failure. A
// request to end stops them no more.
void BoundWrites();

// Whether a read of standard input would wait, as nothing has come to read yet.
bool StdinWouldWait();

// Writes `bytes` to standard error as far as it takes them within kWriteOutTime; nothing is left
// to tell of its own failure.
void WriteStderr(std::string_view bytes);

// The first command-line argument that is not empty; the empty text when there is none.
std::string FirstArgument(int argc, char** argv);

// Ends the process at once with `status`, the terminal given back as it was found.
[[noreturn]] void Exit(int status);

// Ends the process as the request to end that stopped a call would have ended it, the terminal
// given back: by the same signal on POSIX (a shell shows 130 for Ctrl-C), with the status of a
// Ctrl-C on Windows.
[[noreturn]] void ExitByRequest();

}  // namespace quavix::os
