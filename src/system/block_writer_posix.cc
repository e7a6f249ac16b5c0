#include "system/block_writer_posix.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>

namespace quavix::os {
namespace {

struct Ring {
  std::array<std::array<char, kOutputBlockSize>, kRingBlocks> blocks;
  // The program's thread alone: the blocks queued, and `written` when it last looked.
  std::uint32_t queued = 0;
  std::uint32_t written_seen = 0;
  bool started = false;
  WriteBlock write = nullptr;
  WakeCall wake = nullptr;
  // The writer's own: the blocks written, the failure of its write, whether it has stopped. Once
  // it has stopped, the program's thread counts the blocks that it writes itself.
  std::atomic<std::uint32_t> written{0};
  std::atomic<std::uint32_t> error{0};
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

char* BlockAt(std::uint32_t count) { return ring.blocks[count % kRingBlocks].data(); }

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
      const Status status = ring.write(std::string_view(BlockAt(next), kOutputBlockSize));
      if (status.kind != Status::kOk) {
        ring.error = status.error;
        break;
      }
      ++next;
      if (next % kBatchBlocks == 0 || next == to) {
        ring.written = next;
        if (ring.program_waits) ring.wake();
      }
    }
    if (ring.stop || ring.error != 0) break;
  }
  ring.written = next;
  ring.stopped = true;
  ring.wake();
  return nullptr;
}

}  // namespace

bool StartWriter(WriteBlock write, WakeCall wake) {
  ring.write = write;
  ring.wake = wake;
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
  ring.started = pthread_create(&thread, &attributes, RunWriter, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!ring.started) ring.stopped = true;
  return ring.started;
}

bool WriterRuns() { return ring.started && !ring.stop && ring.error == 0; }

bool RingHasRoom() { return ring.queued - ring.written_seen < kRingBlocks; }

void QueueBlock(std::string_view block) {
  std::memcpy(BlockAt(ring.queued), block.data(), kOutputBlockSize);
  ++ring.queued;
  if (ring.queued % kBatchBlocks == 0 && ring.started) {
    TellWriter();
    ring.written_seen = ring.written;
  }
}

bool EndsBatch() { return (ring.queued + 1) % kBatchBlocks == 0; }

void TellWriter() {
  {
    const std::lock_guard guard(ring.lock);
    ring.told = ring.queued;
  }
  ring.told_more.notify_one();
}

bool RingHasRoomForBatch() {
  ring.written_seen = ring.written;
  return ring.queued - ring.written_seen <= kRingBlocks - kBatchBlocks;
}

bool RingWrittenAll() {
  ring.written_seen = ring.written;
  return ring.written_seen == ring.queued;
}

void ProgramWaits(bool waits) { ring.program_waits = waits; }

Status WriterStatus() {
  const std::uint32_t error = ring.error;
  return error == 0 ? Status{} : Status{Status::kFailed, error};
}

void StopWriter() {
  ring.stop = true;
  if (ring.started) TellWriter();
}

bool WriterStopped() { return !ring.started || ring.stopped; }

const char* FirstUnwritten() {
  ring.written_seen = ring.written;
  return ring.written_seen == ring.queued ? nullptr : BlockAt(ring.written_seen);
}

void MarkWritten() {
  ring.written_seen = ring.written + 1;
  ring.written = ring.written_seen;
}

}  // namespace quavix::os
