#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "console/system_interface.h"
#include "system/line_editor.h"
#include "system/signals_posix.h"

namespace quavix::os {
namespace {

void (*write_out_on_stop)() = nullptr;
enum class Reader { kUnknown, kPlain, kEditor };
Reader reader = Reader::kUnknown;

// The state of standard output on the program's thread. A write that failed is remembered, and
// nothing is written after it. Once writes are bounded, a write-out that made no progress for
// kPatience gives up: what it could not write is dropped.
constexpr std::chrono::milliseconds kPatience{100};
struct Stdout {
  int error = 0;
  bool may_wait = true;  // anything but a regular file may keep a write waiting
  bool bounded = false;
  bool gave_up = false;
};
Stdout out;

[[noreturn]] void EndOnStop(std::string_view unwritten);

bool Failed(int error) {
  out.error = error;
  errno = error;
  return false;
}

// How far a write with patience got.
enum class Written { kAll, kStalled, kFailed };

// Writes `bytes` to `fd` as far as it takes them, giving up the rest once a wait for it has
// lasted kPatience: for the ends of the program that do not wait for the output. On kFailed,
// errno tells why.
Written WriteWithPatience(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const Wait wait = WaitFor(fd, Ready::kToWrite, kPatience);
    if (wait == Wait::kTimedOut) return Written::kStalled;
    if (wait == Wait::kWoken) continue;
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      if (n == 0) errno = EIO;
      return Written::kFailed;
    }
  }
  return Written::kAll;
}

// Standard output written with patience: after a stall nothing more is written, and a failure is
// remembered as any other.
bool WriteBounded(std::string_view bytes) {
  if (out.gave_up) return true;
  if (out.error != 0) return Failed(out.error);
  switch (WriteWithPatience(STDOUT_FILENO, bytes)) {
    case Written::kAll:
      return true;
    case Written::kStalled:
      out.gave_up = true;
      return true;
    case Written::kFailed:
      return Failed(errno);
  }
  return true;
}

// Waits until standard output takes more. A request to end that comes meanwhile is met at once,
// the bytes not written yet handed to the write-out.
void WaitUntilWritable(std::string_view unwritten) {
  while (WaitFor(STDOUT_FILENO, Ready::kToWrite, kForever) == Wait::kWoken) {
    if (StopSignal() != 0) EndOnStop(unwritten);
  }
}

// Writes `bytes` to standard output from the program's thread.
bool WriteNow(std::string_view bytes) {
  if (out.bounded) return WriteBounded(bytes);
  while (!bytes.empty()) {
    if (out.error != 0) return Failed(out.error);
    // Where the output may not take the bytes, the wait for it comes first: a signal breaks it
    // also when it comes just before.
    if (out.may_wait) WaitUntilWritable(bytes);
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (StopSignal() != 0) EndOnStop(bytes);
      if (!out.may_wait) WaitUntilWritable(bytes);
    } else {
      return Failed(n == 0 ? EIO : errno);
    }
  }
  return true;
}

// Output for a file or pipe is written by a thread of its own, the writer, from a ring of blocks:
// - the program copies each block into the ring and counts it in `queued`; the writer writes the
//   blocks in order and counts them in `written`; a block's place is free again once written;
// - the writer sleeps on `told_more` until told of more blocks, which it is once a batch;
// - the program waits for room or for the last blocks in WaitFor, which the writer's wake-up
//   ends at the end of a batch, and which a signal ends too;
// - after a failed write, or when the program asks it to stop, the writer writes nothing more.
constexpr std::uint32_t kRingBlocks = 512;
constexpr std::uint32_t kBatchBlocks = 64;
// The counts wrap around at 2^32, a multiple of both.
static_assert((kRingBlocks & (kRingBlocks - 1)) == 0 && kRingBlocks % kBatchBlocks == 0);

enum class Writer { kUnknown, kThread, kNone };
struct Ring {
  std::array<std::array<char, kOutputBlockSize>, kRingBlocks> blocks;
  // The program's thread alone: the blocks handed over, and `written` when it last looked.
  std::uint32_t queued = 0;
  std::uint32_t written_seen = 0;
  Writer writer = Writer::kUnknown;
  // The writer's own: written blocks, the errno of the write that failed, whether it has stopped.
  std::atomic<std::uint32_t> written{0};
  std::atomic<int> error{0};
  std::atomic<bool> stopped{false};
  // The program's own: whether it waits for the writer, and whether the writer is to stop.
  std::atomic<bool> program_waits{false};
  std::atomic<bool> stop{false};
  // The blocks the writer has been told of.
  std::mutex lock;
  std::condition_variable told_more;
  std::uint32_t told = 0;
};
Ring ring;

const char* BlockAt(std::uint32_t count) { return ring.blocks[count % kRingBlocks].data(); }

// The writer's write of one block: the stream's own pace, whatever it is.
bool WriteWholeBlock(const char* bytes) {
  std::size_t size = kOutputBlockSize;
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd output{STDOUT_FILENO, POLLOUT, 0};
      static_cast<void>(poll(&output, 1, -1));
    } else if (n == 0 || errno != EINTR) {
      if (n == 0) errno = EIO;
      return false;
    }
  }
  return true;
}

void* RunWriter(void* /*unused*/) {
  std::uint32_t next = 0;
  while (true) {
    std::uint32_t to = 0;
    {
      std::unique_lock guard(ring.lock);
      ring.told_more.wait(guard, [&] { return ring.told != next || ring.stop; });
      to = ring.told;
    }
    while (next != to && !ring.stop) {
      if (!WriteWholeBlock(BlockAt(next))) {
        ring.error = errno;
        break;
      }
      ++next;
      if (next % kBatchBlocks == 0 || next == to) {
        ring.written = next;
        if (ring.program_waits) WakeProgram();
      }
    }
    if (ring.stop || ring.error != 0) break;
  }
  ring.written = next;
  ring.stopped = true;
  WakeProgram();
  return nullptr;
}

bool StartWriter() {
  // The writer takes no signal: the program's thread meets them. The new thread starts with the
  // mask of the one that creates it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // It needs little stack; the default would reserve megabytes of address space.
  pthread_attr_setstacksize(&attributes, std::size_t{256} * 1024);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, RunWriter, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

void TellWriter() {
  {
    const std::lock_guard guard(ring.lock);
    ring.told = ring.queued;
  }
  ring.told_more.notify_one();
}

bool HasRoomForNextBlock() { return ring.queued - ring.written_seen < kRingBlocks; }
bool HasRoomForBatch(std::uint32_t written) {
  return ring.queued - written <= kRingBlocks - kBatchBlocks;
}
bool HasWrittenAll(std::uint32_t written) { return written == ring.queued; }

// Tells the writer of every block handed over and waits until `done(written)`; false once a write
// has failed. A request to end breaks the wait.
bool WaitForWriter(bool (*done)(std::uint32_t)) {
  TellWriter();
  ring.program_waits = true;
  while (ring.error == 0 && !done(ring.written)) {
    if (StopSignal() != 0) EndOnStop({});
    WaitFor(-1, Ready::kToRead, kForever);
  }
  ring.program_waits = false;
  ring.written_seen = ring.written;
  return ring.error == 0 || Failed(ring.error);
}

// Asks the writer to stop and waits for it a moment; whether it stopped. One that does not is
// held up in a write that the output does not take.
bool StopWriter() {
  ring.stop = true;
  TellWriter();
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  ring.program_waits = true;
  while (!ring.stopped) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    WaitFor(-1, Ready::kToRead, left + std::chrono::milliseconds(1));
  }
  ring.written_seen = ring.written;
  if (ring.error != 0) Failed(ring.error);
  return true;
}

// Writes out, on a request to end, what the output takes of the answers and gives the terminal
// back; then ends by the signal itself, so that the caller sees it (a shell shows 130 for Ctrl-C).
[[noreturn]] void EndOnStop(std::string_view unwritten) {
  const int signal = StopSignal();
  BoundWrites();
  WriteBounded(unwritten);
  write_out_on_stop();
  StopLineEditor();
  RaiseAsIfUnhandled(signal);
  std::_Exit(128 + signal);
}

}  // namespace

void InitStreams() {
  IgnoreStreamSignals();
  struct stat status {};
  out.may_wait = fstat(STDOUT_FILENO, &status) != 0 || !S_ISREG(status.st_mode);
}

void MeetRequestsToEnd(void (*write_out)()) {
  write_out_on_stop = write_out;
  InitSignals();
}

void LockOutput() {}
void UnlockOutput() {}

bool StdoutIsConsole() { return isatty(STDOUT_FILENO) == 1; }

std::ptrdiff_t ReadStdin(char* buffer, std::size_t size) {
  // The editor is set up at the first read, so that an option touches no terminal.
  if (reader == Reader::kUnknown) {
    const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    reader = terminal && StartLineEditor() ? Reader::kEditor : Reader::kPlain;
  }
  while (true) {
    if (StopSignal() != 0) EndOnStop({});
    if (reader == Reader::kEditor) {
      const std::ptrdiff_t n = ReadEditedLine(buffer, size);
      if (n >= 0 || (errno != EINTR && StopSignal() == 0)) return n;
      continue;
    }
    // The read comes only once there is something to read, so that a signal breaks the wait
    // for it, also when it comes just before.
    if (WaitFor(STDIN_FILENO, Ready::kToRead, kForever) == Wait::kWoken) continue;
    const ssize_t n = read(STDIN_FILENO, buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

namespace {

// Whether the writer runs; the first block starts it.
[[gnu::noinline]] bool WriterRuns() {
  if (ring.writer == Writer::kUnknown) {
    ring.writer = StartWriter() ? Writer::kThread : Writer::kNone;
  }
  return ring.writer == Writer::kThread;
}

// QueueStdout without room for the block, or where the writer does not run.
[[gnu::noinline]] bool QueueStdoutSlowly(std::span<const char, kOutputBlockSize> block) {
  if (!WriterRuns() || out.bounded) {
    return FlushStdout() && WriteNow(std::string_view(block.data(), block.size()));
  }
  if (StopSignal() != 0) EndOnStop({});
  if (!WaitForWriter(HasRoomForBatch)) return false;
  std::memcpy(ring.blocks[ring.queued % kRingBlocks].data(), block.data(), block.size());
  ++ring.queued;
  return true;
}

}  // namespace

bool QueueStdout(std::span<const char, kOutputBlockSize> block) {
  if (ring.writer != Writer::kThread || out.bounded || !HasRoomForNextBlock()) {
    return QueueStdoutSlowly(block);
  }
  std::memcpy(ring.blocks[ring.queued % kRingBlocks].data(), block.data(), block.size());
  ++ring.queued;
  // The writer is told of whole batches.
  if (ring.queued % kBatchBlocks != 0) return true;
  if (StopSignal() != 0) EndOnStop({});
  TellWriter();
  ring.written_seen = ring.written;
  return ring.error == 0 || Failed(ring.error);
}

bool FlushStdout() {
  if (ring.writer != Writer::kThread || HasWrittenAll(ring.written_seen)) {
    return out.error == 0 || Failed(out.error);
  }
  if (!out.bounded) return WaitForWriter(HasWrittenAll);
  // The writer has stopped: the blocks it left are written here, as far as the output takes them.
  while (!HasWrittenAll(ring.written_seen) && !out.gave_up) {
    if (!WriteNow(std::string_view(BlockAt(ring.written_seen), kOutputBlockSize))) return false;
    ++ring.written_seen;
  }
  return true;
}

bool WriteStdout(std::string_view bytes) { return FlushStdout() && WriteNow(bytes); }

void BoundWrites() {
  if (out.bounded) return;
  out.bounded = true;
  // A writer held up in a write may still write its block: nothing may follow it.
  if (ring.writer == Writer::kThread && !StopWriter()) out.gave_up = true;
}

bool StdinWouldWait() {
  // Where poll itself fails, the read is taken to wait: the blocks are then written before it.
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) != 1;
}

void WriteStderr(std::string_view bytes) {
  // A report goes out as far as standard error takes it, without waiting long for it; nothing is
  // left to tell of its own failure.
  static_cast<void>(WriteWithPatience(STDERR_FILENO, bytes));
}

std::string LastErrorText() { return std::strerror(errno); }

std::string FirstArgument(int argc, char** argv) {
  // An empty argument is skipped, as a command line that quotes nothing holds no argument.
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') return argv[i];
  }
  return {};
}

void Exit(int status) {
  StopLineEditor();
  std::_Exit(status);
}

}  // namespace quavix::os
