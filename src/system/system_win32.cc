#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "console/command_line.h"
#include "console/system_interface.h"

namespace quavix::os {
namespace {

// The most one call hands to ReadFile or WriteFile, whose counts are 32-bit.
constexpr std::size_t kMaxTransfer = std::numeric_limits<DWORD>::max() / 2;

// Older consoles fail reads far beyond their own line buffer, so a console is read in small parts.
constexpr std::size_t kMaxConsoleRead = std::size_t{16} * 1024;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// The request to end: Ctrl-C, Ctrl-Break or the closing of the console window, met on the
// thread of the console's control handler. It notes the request, which ends the wait of the
// program's thread for input (see the reader below) and stops its next write, and breaks off a
// write that waits, where the system allows it; that thread then comes back with kStopped, writes
// out the answers and ends the process. A write-out that the output does not take in time, or a
// program's thread that does not come back, does not keep the program from ending: the handler
// ends the process soon after the deadline.
std::atomic<bool> stop_requested{false};
HANDLE stop_event = nullptr;
HANDLE program_thread = nullptr;

// Once writes are bounded: when they end, as milliseconds of GetTickCount64.
std::atomic<ULONGLONG> deadline{0};

// Breaks off the read or write that the program's thread waits in, until `done()` or `until`.
void BreakOffUntil(ULONGLONG until, bool (*done)()) {
  while (!done() && GetTickCount64() < until) {
    if (program_thread != nullptr) CancelSynchronousIo(program_thread);
    Sleep(1);
  }
}

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  stop_requested = true;
  SetEvent(stop_event);
  const ULONGLONG until = GetTickCount64() + static_cast<ULONGLONG>(kWriteOutTime.count());
  // The program's thread ends the process once it has written out the answers; it has begun
  // once the writes are bounded.
  BreakOffUntil(until, [] { return deadline.load() != 0; });
  const ULONGLONG end = deadline != 0 ? deadline + 100 : 0;
  while (GetTickCount64() < end) Sleep(1);
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

// Standard input is read on a thread of its own, the reader, once requests to end are met: the
// program's thread waits for the read or for the request, whichever comes first, as a read of a
// pipe is not broken off otherwise. A reader left in its read when the program ends is ended with
// the process.
struct InputRead {
  bool stopped = false;
  bool console = false;
  BOOL ok = FALSE;
  DWORD got = 0;
  DWORD error = 0;
};
struct Reader {
  HANDLE asked = nullptr;  // the program asks for a read
  HANDLE done = nullptr;   // the reader has done it
  char* buffer = nullptr;
  std::size_t size = 0;
  InputRead read;
  bool tried = false;
  bool runs = false;
};
Reader reader;

InputRead ReadNow(char* buffer, std::size_t size) {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  InputRead read;
  read.console = IsConsole(handle);
  if (read.console) {
    // ReadFile on a console turns a Ctrl-Z at the start of a read into the end of input;
    // ReadConsoleA hands it over like any other character, to end a line.
    const auto wanted = static_cast<DWORD>(std::min(size, kMaxConsoleRead));
    read.ok = ReadConsoleA(handle, buffer, wanted, &read.got, nullptr);
  } else {
    const auto wanted = static_cast<DWORD>(std::min(size, kMaxTransfer));
    read.ok = ReadFile(handle, buffer, wanted, &read.got, nullptr);
  }
  if (read.ok == 0) read.error = GetLastError();
  return read;
}

DWORD WINAPI RunReader(LPVOID /*unused*/) {
  while (WaitForSingleObject(reader.asked, INFINITE) == WAIT_OBJECT_0) {
    reader.read = ReadNow(reader.buffer, reader.size);
    SetEvent(reader.done);
  }
  return 0;
}

bool StartReader() {
  reader.tried = true;
  reader.asked = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  reader.done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (reader.asked == nullptr || reader.done == nullptr) return false;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, RunReader, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}

// The next read of standard input, or `stopped` where a request to end comes first.
InputRead ReadOrStop(char* buffer, std::size_t size) {
  if (stop_event != nullptr && !reader.tried) reader.runs = StartReader();
  if (!reader.runs) return ReadNow(buffer, size);
  reader.buffer = buffer;
  reader.size = size;
  SetEvent(reader.asked);
  const std::array<HANDLE, 2> events = {reader.done, stop_event};
  if (WaitForMultipleObjects(2, events.data(), FALSE, INFINITE) != WAIT_OBJECT_0) {
    InputRead stopped;
    stopped.stopped = true;
    return stopped;
  }
  return reader.read;
}

Status Failure(DWORD error) { return {Status::kFailed, static_cast<std::uint32_t>(error)}; }

// Whether a call that failed with `error` was broken off for a request to end, or at the deadline.
bool BrokenOff(DWORD error) {
  return error == ERROR_OPERATION_ABORTED && (stop_requested || deadline != 0);
}

// The error of the write of standard output that failed, 0 while none has.
DWORD stdout_error = 0;

// Writes all of `bytes` to `handle` by the system alone, so that no run-time library text mode
// adds or drops anything; removes what it wrote from `bytes`. For standard output
// (`output_rules`), a request to end stops it but for the write-out, and at the deadline the rest
// is dropped; anything else gives up where a write is broken off.
Status WriteAll(HANDLE handle, std::string_view& bytes, bool output_rules) {
  while (!bytes.empty()) {
    if (output_rules && deadline != 0 && GetTickCount64() >= deadline) {
      bytes = {};
      return {};
    }
    if (output_rules && deadline == 0 && stop_requested) return {Status::kStopped};
    const auto size = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
    DWORD written = 0;
    if (WriteFile(handle, bytes.data(), size, &written, nullptr) == 0) {
      const DWORD error = GetLastError();
      bytes.remove_prefix(written);
      if (output_rules && BrokenOff(error)) continue;
      return Failure(error);
    }
    if (written == 0) return Failure(ERROR_WRITE_FAULT);
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace

std::string ReasonText(std::uint32_t error) {
  char text[512];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                              error, 0, text, sizeof text, nullptr);
  // The system's message is a sentence with a line break; the report wants just the reason.
  while (size > 0 && (text[size - 1] == '\r' || text[size - 1] == '\n' || text[size - 1] == ' ')) {
    --size;
  }
  if (size > 0 && text[size - 1] == '.') --size;
  if (size == 0) return "error " + std::to_string(error);
  return std::string(text, size);
}

// The standard handles are used as they come: the system reads and writes them in binary.
bool InitStreams() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

// A Ctrl-C that the caller set to be ignored never reaches the handler.
void CatchRequestsToEnd() {
  stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &program_thread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

Read ReadStdin(char* buffer, std::size_t size) {
  while (true) {
    if (stop_requested) return {{Status::kStopped}};
    const InputRead read = ReadOrStop(buffer, size);
    if (read.stopped) return {{Status::kStopped}};
    // A console read that Ctrl-C breaks off comes back with nothing, before the handler runs:
    // the request to end is given a moment to show.
    if (read.ok != 0 && read.got == 0 && read.console && stop_event != nullptr &&
        WaitForSingleObject(stop_event, 100) == WAIT_OBJECT_0) {
      continue;
    }
    if (read.ok != 0) return {{}, static_cast<std::size_t>(read.got)};
    if (read.error == ERROR_BROKEN_PIPE || read.error == ERROR_HANDLE_EOF) return {};
    if (read.error == ERROR_OPERATION_ABORTED && stop_requested) continue;
    return {Failure(read.error)};
  }
}

Status WriteStdout(std::string_view& bytes) {
  if (stdout_error != 0) return Failure(stdout_error);
  const Status status = WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes, true);
  if (status.kind == Status::kFailed) stdout_error = status.error;
  return status;
}

// Blocks are written at once here: FlushStdout has none to wait for and only tells of a failure.
Status QueueStdout(std::string_view& block) { return WriteStdout(block); }

Status FlushStdout() {
  std::string_view none;
  return WriteStdout(none);
}

bool StdinWouldWait() { return true; }

// A write that the output does not take in time is ended with the process by the control
// handler, on a request to end; for a fatal failure it waits as the output does.
void BoundWrites() {
  if (deadline == 0) deadline = GetTickCount64() + static_cast<ULONGLONG>(kWriteOutTime.count());
}

void WriteStderr(std::string_view bytes) {
  std::string_view rest = bytes;
  static_cast<void>(WriteAll(GetStdHandle(STD_ERROR_HANDLE), rest, false));
}

std::string FirstArgument(int /*argc*/, char** /*argv*/) {
  // The run-time library's own argv splits by other rules; the raw command line is split here.
  std::vector<std::string> words = SplitCommandLine(GetCommandLineA());
  return words.size() > 1 ? std::move(words[1]) : std::string();
}

void Exit(int status) { ExitProcess(static_cast<UINT>(status)); }

void ExitByRequest() { ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

}  // namespace quavix::os
