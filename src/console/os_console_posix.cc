#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "console/line_editor.h"
#include "console/os_console.h"

namespace quavix::os {
namespace {

// The signal that asked the program to end, set by its handler and met in ReadStdin.
volatile std::sig_atomic_t stop_signal = 0;
void (*write_out_on_stop)() = nullptr;
enum class Reader { kUnknown, kPlain, kEditor };
Reader reader = Reader::kUnknown;

extern "C" void OnStop(int signal) {
  if (stop_signal == 0) stop_signal = signal;
}

// Writes out the answers, gives the terminal back and ends by the signal itself, so that the
// caller sees it (a shell shows 130 for Ctrl-C).
[[noreturn]] void EndOnStop() {
  const int signal = stop_signal;
  write_out_on_stop();
  StopLineEditor();
  RaiseAsIfUnhandled(signal);
  std::_Exit(128 + signal);
}

// A sanitizer sees the bytes that a call reads only through the C library's write().
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QUAVIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define QUAVIX_SANITIZED 1
#endif
#endif

// write(2) to standard output. Once a second thread runs, glibc's write() also marks the call as
// one where the thread may be cancelled, which costs as much again as the rest of writing out a
// block. No thread here is ever cancelled, so on Linux, but for a sanitizer's build, the system
// call is made directly.
ssize_t WriteStdoutOnce(const char* bytes, std::size_t size) {
#if defined(__linux__) && !defined(QUAVIX_SANITIZED)
  return syscall(SYS_write, STDOUT_FILENO, bytes, size);
#else
  return write(STDOUT_FILENO, bytes, size);
#endif
}

// Writes all of the bytes to standard output; false on failure, errno telling why.
bool WriteAll(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = WriteStdoutOnce(bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Blocks of output for a file or pipe, written in order by a thread of their own, the writer. A
// block is handed over every dozen answers or so. The two threads meet once a batch of blocks,
// under a lock: the writer is told of a whole batch, and tells of one when it has written it,
// as waking either of them costs a system call. After a failed write nothing more is written.
constexpr std::uint32_t kQueueBlocks = 512;
constexpr std::uint32_t kBatchBlocks = 64;
// The counts below wrap around at 2^32, a multiple of both.
static_assert(std::has_single_bit(kQueueBlocks) && kQueueBlocks % kBatchBlocks == 0);

enum class Writer { kUnknown, kThread, kNone };
struct BlockQueue {
  // The blocks one after the other, filled in place, and past the last one the room into which
  // its filling spills, which moves to the front when the queue comes round.
  std::array<char, kQueueBlocks * kOutputBlockSize + kOutputSpill> bytes;
  // The program's own thread alone: the blocks handed over, counted from the start, and the
  // count up to which it could fill blocks when it last looked: the block after the one it fills
  // is free too, for the spill. Whether the writer runs (it starts with the first block, and
  // where it cannot start, the blocks are written at once).
  std::uint32_t queued = 0;
  std::uint32_t room_until = kQueueBlocks - 1;
  Writer writer = Writer::kUnknown;
  // Under the lock: the blocks the writer has been told of, the blocks written, and the errno of
  // the write that failed, 0 while none has.
  std::mutex lock;
  std::condition_variable told_more;   // the writer waits for it
  std::condition_variable wrote_more;  // the program waits for it
  std::uint32_t told = 0;
  std::uint32_t written = 0;
  int error = 0;
};
BlockQueue queue;

// The block of the given count, as it lies in the queue.
char* BlockAt(std::uint32_t count) {
  return queue.bytes.data() + std::size_t{count % kQueueBlocks} * kOutputBlockSize;
}

// Whether no write has failed, under the lock; where one has, its reason goes where
// LastErrorText() looks.
bool NoWriteFailed() {
  if (queue.error != 0) errno = queue.error;
  return queue.error == 0;
}

bool WriteNow(const char* bytes, std::size_t size) {
  if (WriteAll(bytes, size)) return true;
  const int error = errno;
  const std::lock_guard guard(queue.lock);
  queue.error = error;
  return false;
}

// Tells the writer of every block handed over, then waits until `done(written)` holds for the
// blocks written; false once a write has failed, as NoWriteFailed.
template <typename Done>
bool TellWriter(Done done) {
  std::unique_lock guard(queue.lock);
  queue.told = queue.queued;
  queue.told_more.notify_one();
  queue.wrote_more.wait(guard, [&] { return queue.error != 0 || done(queue.written); });
  queue.room_until = queue.written + kQueueBlocks - 1;
  return NoWriteFailed();
}

void* WriteBlocks(void* /*unused*/) {
  std::unique_lock guard(queue.lock);
  while (true) {
    queue.told_more.wait(guard, [] { return queue.told != queue.written; });
    // The rest of the batch, as far as the writer has been told of it.
    const std::uint32_t from = queue.written;
    const std::uint32_t to = from + std::min(queue.told - from, kBatchBlocks - from % kBatchBlocks);
    guard.unlock();
    std::uint32_t next = from;
    while (next != to && WriteAll(BlockAt(next), kOutputBlockSize)) {
      ++next;
    }
    const int error = errno;
    guard.lock();
    queue.written = next;
    if (next != to) queue.error = error;
    queue.wrote_more.notify_one();
    if (queue.error != 0) return nullptr;
  }
}

bool StartWriter() {
  // The writer takes no signal: a request to end is met by the program's own thread, between
  // two lines. The new thread starts with the mask of the one that creates it.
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
  const bool started = pthread_create(&thread, &attributes, WriteBlocks, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace

void RaiseAsIfUnhandled(int signal) {
  static_cast<void>(std::signal(signal, SIG_DFL));
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  static_cast<void>(std::raise(signal));
}

void InitStreams(void (*write_out)()) {
  // A reader that goes away must make the next write fail, to be reported like any other failed
  // write, instead of ending the process by a signal. Setting the action cannot fail here.
  static_cast<void>(std::signal(SIGPIPE, SIG_IGN));

  // The handlers only note the signal. Without SA_RESTART a read that waits returns, and the
  // signal is met there, between two lines, where the buffer holds whole answers.
  write_out_on_stop = write_out;
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigemptyset(&stop.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stop.sa_mask, signal);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction found {};
    if (sigaction(signal, nullptr, &found) == 0 && found.sa_handler != SIG_IGN) {
      sigaction(signal, &stop, nullptr);
    }
  }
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
    if (stop_signal != 0) EndOnStop();
    const std::ptrdiff_t n =
        reader == Reader::kEditor ? ReadEditedLine(buffer, size) : read(STDIN_FILENO, buffer, size);
    if (n >= 0 || (errno != EINTR && stop_signal == 0)) return n;
  }
}

int StopSignal() { return stop_signal; }

std::span<char, kOutputBlockSize + kOutputSpill> StdoutBlock() {
  return std::span<char, kOutputBlockSize + kOutputSpill>(BlockAt(queue.queued),
                                                          kOutputBlockSize + kOutputSpill);
}

namespace {

// Whether the writer runs; the first block starts it.
[[gnu::noinline]] bool WriterRuns() {
  if (queue.writer == Writer::kUnknown) {
    queue.writer = StartWriter() ? Writer::kThread : Writer::kNone;
  }
  return queue.writer == Writer::kThread;
}

// QueueStdout where the writer cannot start: every block is written at once and filled again from
// its start.
[[gnu::noinline]] bool WriteBlockNow() {
  char* const block = BlockAt(queue.queued);
  const bool written = WriteStdout(std::string_view(block, kOutputBlockSize));
  static_assert(kOutputSpill <= kOutputBlockSize);
  std::memcpy(block, block + kOutputBlockSize, kOutputSpill);
  return written;
}

// QueueStdout once a batch is whole or the queue has no room for the next block.
[[gnu::noinline]] bool EndBatch() {
  // Come round, the spill of the last block moves to the front of the first, which is free: the
  // block after the one being filled always is.
  if (queue.queued % kQueueBlocks == 0) {
    std::memcpy(queue.bytes.data(), BlockAt(kQueueBlocks - 1) + kOutputBlockSize, kOutputSpill);
  }
  const auto at_once = [](std::uint32_t /*written*/) { return true; };
  if (queue.queued % kBatchBlocks == 0 && !TellWriter(at_once)) return false;
  // Without room for the next block, the program waits until the writer has made room for a whole
  // batch.
  const auto batch_free = [](std::uint32_t written) {
    return queue.queued - written <= kQueueBlocks - kBatchBlocks;
  };
  return queue.queued != queue.room_until || TellWriter(batch_free);
}

}  // namespace

bool QueueStdout() {
  if (queue.writer != Writer::kThread && !WriterRuns()) return WriteBlockNow();
  ++queue.queued;
  // The writer is told of whole batches; the queue comes round at the end of one.
  static_assert(kQueueBlocks % kBatchBlocks == 0);
  return (queue.queued % kBatchBlocks != 0 && queue.queued != queue.room_until) || EndBatch();
}

bool FlushStdout() {
  const auto all_written = [](std::uint32_t written) { return written == queue.queued; };
  if (queue.writer == Writer::kThread) return TellWriter(all_written);
  const std::lock_guard guard(queue.lock);
  return NoWriteFailed();
}

bool WriteStdout(std::string_view bytes) {
  return FlushStdout() && WriteNow(bytes.data(), bytes.size());
}

bool StdinWouldWait() {
  // Where poll itself fails, the read is taken to wait: the blocks are then written before it.
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return poll(&input, 1, 0) != 1;
}

void WriteStderr(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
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
