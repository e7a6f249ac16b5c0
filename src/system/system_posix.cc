#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/system_interface.h"
#include "system/block_writer_posix.h"
#include "system/plain_terminal_posix.h"
#include "system/signals_posix.h"
#include "system/stream_write_posix.h"
#include "system/terminal_editor_posix.h"
#include "system/terminal_session_posix.h"

namespace quavix::os {
namespace {

enum class Reader { kUnknown, kPlain, kPlainTerminal, kEditor };
Reader reader = Reader::kUnknown;

// The state of standard output on the program's thread. The first failure is kept, and nothing is
// written after it. Once writes are bounded, they all end at `deadline`.
struct Stdout {
  bool may_wait = true;  // anything but a regular file may keep a write waiting
  bool writer_tried = false;
  bool bounded = false;
  std::chrono::steady_clock::time_point deadline{};
  Status failed;
  // The bytes of the first block left in the ring that the program's thread has written.
  std::size_t block_written = 0;
};
Stdout out;

constexpr Status kStopped{Status::kStopped};

ssize_t SystemWrite(int fd, const void* bytes, std::size_t size) { return write(fd, bytes, size); }

// The writer's write of one block: at the stream's own pace, whatever it is.
Status WriteBlockOfWriter(std::string_view block) {
  return WriteAll(STDOUT_FILENO, block, {WaitPolicy::kBlocking}, SystemWrite);
}

// Writes from the program's thread: breakable by a request to end, or to the deadline.
Status WriteNow(std::string_view& bytes) {
  if (out.failed.kind == Status::kFailed) return out.failed;
  const WaitPolicy policy = out.bounded ? WaitPolicy{WaitPolicy::kDeadline, true, out.deadline}
                                        : WaitPolicy{WaitPolicy::kBreakable, out.may_wait, {}};
  const Status status = WriteAll(STDOUT_FILENO, bytes, policy, SystemWrite);
  if (status.kind == Status::kFailed) out.failed = status;
  return status;
}

// Keeps the writer's failure as the output's own.
Status Checked(Status status) {
  if (out.failed.kind == Status::kFailed) return out.failed;
  const Status writer = WriterStatus();
  if (writer.kind == Status::kFailed) out.failed = writer;
  return writer.kind == Status::kFailed ? writer : status;
}

// Tells the writer of every block queued and waits until `done()`. A request to end stops the
// wait.
Status WaitForWriter(bool (*done)()) {
  TellWriter();
  ProgramWaits(true);
  Status status;
  // A request to end that came while the writer caught up is met all the same.
  while (WriterRuns()) {
    if (StopSignal() != 0) {
      status = kStopped;
      break;
    }
    if (done()) break;
    WaitFor(-1, Ready::kToRead, kForever);
  }
  ProgramWaits(false);
  return Checked(status);
}

// Writes the blocks left in the ring, where no writer runs: the same path where none started and
// after it stopped.
Status WriteLeftBlocks() {
  if (Checked({}).kind == Status::kFailed) return out.failed;
  while (const char* block = FirstUnwritten()) {
    std::string_view rest(block + out.block_written, kOutputBlockSize - out.block_written);
    const Status status = WriteNow(rest);
    out.block_written = kOutputBlockSize - rest.size();
    if (status.kind != Status::kOk) return status;
    MarkWritten();
    out.block_written = 0;
  }
  return {};
}

// Starts the writer at the first block, where the writes are not bounded yet.
[[gnu::noinline]] bool StartWriterOnce() {
  if (!out.writer_tried && !out.bounded) {
    out.writer_tried = true;
    StartWriter(WriteBlockOfWriter, WakeProgram);
  }
  return WriterRuns();
}

// QueueStdout where the ring has no room, or where the writer does not run.
[[gnu::noinline]] Status QueueStdoutSlowly(std::string_view& block) {
  if (StartWriterOnce()) {
    if (StopSignal() != 0) return kStopped;
    if (!RingHasRoom()) {
      const Status status = WaitForWriter(RingHasRoomForBatch);
      if (status.kind != Status::kOk) return status;
    }
    QueueBlock(block);
    block = {};
    return Checked({});
  }
  // No writer runs: the block is left in the ring for this thread, as after the writer stopped.
  Status status = WriteLeftBlocks();
  if (status.kind != Status::kOk) return status;
  QueueBlock(block);
  block = {};
  status = WriteLeftBlocks();
  return status;
}

// At the end of input, a request to end that is pending is met, as it would have been a moment
// later. A terminal that hung up ends its input before the system's SIGHUP may have come; it is
// the request all the same, unless SIGHUP is ignored.
bool RequestPendingAtEnd() {
  termios settings{};
  if (StopSignal() == 0 && tcgetattr(STDIN_FILENO, &settings) != 0 && errno == EIO) {
    static_cast<void>(std::raise(SIGHUP));
  }
  return StopSignal() != 0;
}

// Writes `bytes` after every block handed over.
Status WriteAfterBlocks(std::string_view& bytes) {
  const Status status = FlushStdout();
  if (status.kind != Status::kOk) return status;
  return WriteNow(bytes);
}

// What a read gives: the bytes, or "stopped" where it ended the input with a request to end
// pending.
Read Counted(Read read) {
  if (read.status.kind == Status::kOk && read.size == 0 && RequestPendingAtEnd()) return {kStopped};
  return read;
}

// Whether the terminal type is one that the editor draws on: any but none and "dumb". No
// terminal database is read; the editor sends only what every terminal today understands.
bool TerminalTypeEdits() {
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

// The reader of standard input: the line editor where it and standard output are a terminal
// found in lines with echo, of a type that moves the cursor; plain reading key by key, edited as
// the terminal's own lines are, for any other terminal found in lines; and reads as they come for
// anything else, a terminal that passes on each key at once (a program drives it) included.
Reader StartReader() {
  termios found{};
  if (isatty(STDIN_FILENO) != 1 || !ReadFoundSettings(found) || (found.c_lflag & ICANON) == 0) {
    return Reader::kPlain;
  }
  if ((found.c_lflag & ECHO) != 0 && isatty(STDOUT_FILENO) == 1 && TerminalTypeEdits()) {
    StartTerminalEditor(found, WriteAfterBlocks);
    return Reader::kEditor;
  }
  StartPlainTerminal(found);
  return Reader::kPlainTerminal;
}

}  // namespace

std::string ReasonText(std::uint32_t error) { return std::strerror(static_cast<int>(error)); }

bool InitStreams() {
  IgnoreStreamSignals();
  struct stat status {};
  out.may_wait = fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode);
  return isatty(STDOUT_FILENO) == 1;
}

void MeetRequestsToEnd() { InitSignals(); }

Read ReadStdin(char* buffer, std::size_t size) {
  // The editor is set up at the first read, so that an option touches no terminal.
  if (reader == Reader::kUnknown) reader = StartReader();
  if (reader == Reader::kEditor) return Counted(ReadTerminalEditor(buffer, size));
  if (reader == Reader::kPlainTerminal) return Counted(ReadPlainTerminal(buffer, size));
  while (true) {
    if (StopSignal() != 0) return {kStopped};
    // The read comes only once there is something to read, so that a signal breaks the wait
    // for it, also when it comes just before.
    if (WaitFor(STDIN_FILENO, Ready::kToRead, kForever) == Wait::kWoken) continue;
    const ssize_t n = read(STDIN_FILENO, buffer, size);
    if (n >= 0) return Counted({{}, static_cast<std::size_t>(n)});
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return {Failed(errno)};
  }
}

Status QueueStdout(std::string_view& block) {
  if (!WriterRuns() || out.bounded || !RingHasRoom()) return QueueStdoutSlowly(block);
  // A request to end is looked for once a batch.
  if (EndsBatch() && StopSignal() != 0) return kStopped;
  QueueBlock(block);
  block = {};
  return Checked({});
}

Status FlushStdout() {
  if (WriterRuns() && !out.bounded) return WaitForWriter(RingWrittenAll);
  return WriteLeftBlocks();
}

Status WriteStdout(std::string_view& bytes) {
  return reader == Reader::kEditor ? WriteAfterDrawing(bytes) : WriteAfterBlocks(bytes);
}

void BoundWrites() {
  if (out.bounded) return;
  out.bounded = true;
  out.deadline = std::chrono::steady_clock::now() + kWriteOutTime;
  // A writer held up in a write may still write its block, after the deadline: the program's
  // thread writes nothing then, as every write ends at the deadline.
  StopWriter();
  while (!WriterStopped()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        out.deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    WaitFor(-1, Ready::kToRead, left);
  }
}

bool StdinWouldWait() {
  if (reader == Reader::kEditor && TerminalEditorHolds()) return false;
  if (reader == Reader::kPlainTerminal && PlainTerminalHolds()) return false;
  // Where poll itself fails, the read is taken to wait: the blocks are then written before it.
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) != 1;
}

void WriteStderr(std::string_view bytes) {
  const WaitPolicy policy{WaitPolicy::kDeadline, true,
                          std::chrono::steady_clock::now() + kWriteOutTime};
  static_cast<void>(WriteAll(STDERR_FILENO, bytes, policy, SystemWrite));
}

std::string FirstArgument(int argc, char** argv) {
  // An empty argument is skipped, as a command line that quotes nothing holds no argument.
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') return argv[i];
  }
  return {};
}

void Exit(int status) {
  GiveTerminalBack();
  std::_Exit(status);
}

void EndAsRequested() {
  const int signal = StopSignal();
  GiveTerminalBack();
  RaiseAsIfUnhandled(signal);
  std::_Exit(128 + signal);
}

}  // namespace quavix::os
