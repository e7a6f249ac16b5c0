#include "system/block_writer_posix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quavix::os {
namespace {

// The injected write: records every block, and fails at the block numbered `fail_at`.
std::mutex written_lock;
std::vector<std::string> written;
std::atomic<std::size_t> fail_at{~std::size_t{0}};
std::atomic<int> wake_ups{0};

Status RecordBlock(std::string_view block) {
  const std::lock_guard guard(written_lock);
  if (written.size() == fail_at) return {Status::kFailed, 28};
  written.emplace_back(block);
  return {};
}

void CountWakeUp() { ++wake_ups; }

std::string Block(std::size_t number) {
  std::string block(kOutputBlockSize, static_cast<char>('a' + number % 26));
  const std::string count = std::to_string(number);
  block.replace(0, count.size(), count);
  return block;
}

// Waits for `done()`, the positive sign, for ten seconds at most.
bool Eventually(bool (*done)()) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

// Queues the blocks numbered from `first` to `last`, waiting for room where the ring is full.
void QueueBlocks(std::size_t first, std::size_t last) {
  for (std::size_t number = first; number < last; ++number) {
    if (!RingHasRoom()) {
      TellWriter();
      ASSERT_TRUE(Eventually([] { return RingHasRoomForBatch() || !WriterRuns(); }));
      if (!WriterRuns()) return;
    }
    QueueBlock(Block(number));
  }
}

std::vector<std::string> Written() {
  const std::lock_guard guard(written_lock);
  return written;
}

// The writer is process-wide and starts once, so one test follows it through its life: blocks
// written in order around the ring, a failed write after which nothing more is written, the
// blocks it left for the program's thread, and its stop.
TEST(BlockWriter, WritesEveryBlockInOrderUntilAWriteFails) {
  ASSERT_TRUE(StartWriter(RecordBlock, CountWakeUp));
  ASSERT_TRUE(WriterRuns());

  // Three times around the ring, and a part of a batch that only TellWriter hands on.
  const std::size_t count = 3 * kRingBlocks + kBatchBlocks / 2;
  ProgramWaits(true);
  QueueBlocks(0, count);
  TellWriter();
  ASSERT_TRUE(Eventually(RingWrittenAll)) << Written().size() << " of " << count << " written";
  ProgramWaits(false);
  std::vector<std::string> blocks = Written();
  ASSERT_EQ(blocks.size(), count);
  for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(blocks[i], Block(i)) << "block " << i;
  EXPECT_EQ(WriterStatus().kind, Status::kOk);
  EXPECT_GT(wake_ups.load(), 0) << "the writer never woke the waiting program";
  EXPECT_EQ(FirstUnwritten(), nullptr);

  // A failed write: the writer writes nothing after it and leaves the rest in the ring.
  fail_at = count + 10;
  QueueBlocks(count, count + std::size_t{2} * kBatchBlocks);
  TellWriter();
  ASSERT_TRUE(Eventually([] { return WriterStatus().kind == Status::kFailed; }));
  EXPECT_EQ(WriterStatus().error, 28U);
  ASSERT_TRUE(Eventually(WriterStopped));
  EXPECT_FALSE(WriterRuns());
  blocks = Written();
  EXPECT_EQ(blocks.size(), count + 10) << "blocks written after the failed one";
  const char* left = FirstUnwritten();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(std::string_view(left, kOutputBlockSize), Block(count + 10));
  MarkWritten();
  left = FirstUnwritten();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(std::string_view(left, kOutputBlockSize), Block(count + 11));
}

}  // namespace
}  // namespace quavix::os
