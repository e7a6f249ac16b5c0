#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <array>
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

// Writes all of `bytes` to `handle` by the system alone, so that no run-time library text mode
// adds or drops anything.
bool WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const auto size = static_cast<DWORD>(std::min(bytes.size(), kMaxTransfer));
    DWORD written = 0;
    if (WriteFile(handle, bytes.data(), size, &written, nullptr) == 0) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

namespace {

// The output lock: the console's control handler runs on a thread of its own.
CRITICAL_SECTION output_lock;
void (*write_out_on_stop)() = nullptr;

// How long a request to end waits for the output lock, and then for the answers to be written
// out. The program's own thread may hold the lock in a write that does not return, to a full pipe
// that nobody reads, and the write-out may meet the same pipe: neither may keep the program from
// ending.
constexpr ULONGLONG kStopWaitMs = 100;

DWORD WINAPI WriteOutOnStop(LPVOID /*unused*/) {
  write_out_on_stop();
  return 0;
}

// Ctrl-C, Ctrl-Break and the closing of the console window: the answers given so far are written
// out under the lock, as far as the output takes them in a moment, and the process ends with the
// status the system's own handler gives it. When the lock does not come free in that moment, the
// program's thread is in a write that waits, and the process ends without the write-out.
BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  const ULONGLONG deadline = GetTickCount64() + kStopWaitMs;
  bool locked = TryEnterCriticalSection(&output_lock) != 0;
  while (!locked && GetTickCount64() < deadline) {
    Sleep(1);
    locked = TryEnterCriticalSection(&output_lock) != 0;
  }
  if (locked) {
    // The writing thread works under the lock that this one holds for it.
    HANDLE writer = CreateThread(nullptr, 0, WriteOutOnStop, nullptr, 0, nullptr);
    if (writer != nullptr) WaitForSingleObject(writer, static_cast<DWORD>(kStopWaitMs));
  }
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

}  // namespace

// The standard handles are used as they come: the system reads and writes them in binary. A
// Ctrl-C that the caller set to be ignored never reaches the handler.
void InitStreams() { InitializeCriticalSection(&output_lock); }

void MeetRequestsToEnd(void (*write_out)()) {
  write_out_on_stop = write_out;
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void LockOutput() { EnterCriticalSection(&output_lock); }
void UnlockOutput() { LeaveCriticalSection(&output_lock); }

bool StdoutIsConsole() { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

std::ptrdiff_t ReadStdin(char* buffer, std::size_t size) {
  HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
  DWORD got = 0;
  BOOL ok = FALSE;
  if (IsConsole(handle)) {
    // ReadFile on a console turns a Ctrl-Z at the start of a read into the end of input;
    // ReadConsoleA hands it over like any other character, to end a line.
    const auto wanted = static_cast<DWORD>(std::min(size, kMaxConsoleRead));
    ok = ReadConsoleA(handle, buffer, wanted, &got, nullptr);
  } else {
    const auto wanted = static_cast<DWORD>(std::min(size, kMaxTransfer));
    ok = ReadFile(handle, buffer, wanted, &got, nullptr);
  }
  if (ok != 0) return static_cast<std::ptrdiff_t>(got);
  const DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
  return -1;
}

namespace {
// The error of the write of standard output that failed, 0 while none has; used under the output
// lock.
DWORD stdout_error = 0;
}  // namespace

bool WriteStdout(std::string_view bytes) {
  if (stdout_error == 0 && !WriteAll(GetStdHandle(STD_OUTPUT_HANDLE), bytes)) {
    stdout_error = GetLastError();
  }
  if (stdout_error == 0) return true;
  SetLastError(stdout_error);
  return false;
}

// Blocks are written at once here: FlushStdout has none to wait for and only tells of a failure.
bool QueueStdout(std::span<const char, kOutputBlockSize> block) {
  return WriteStdout(std::string_view(block.data(), block.size()));
}

bool FlushStdout() {
  LockOutput();
  const bool ok = WriteStdout({});
  UnlockOutput();
  return ok;
}

bool StdinWouldWait() { return true; }

void BoundWrites() {}

void WriteStderr(std::string_view bytes) { WriteAll(GetStdHandle(STD_ERROR_HANDLE), bytes); }

std::string LastErrorText() {
  const DWORD error = GetLastError();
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

std::string FirstArgument(int /*argc*/, char** /*argv*/) {
  // The run-time library's own argv splits by other rules; the raw command line is split here.
  std::vector<std::string> words = SplitCommandLine(GetCommandLineA());
  return words.size() > 1 ? std::move(words[1]) : std::string();
}

void Exit(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace quavix::os
