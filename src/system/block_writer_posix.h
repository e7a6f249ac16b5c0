// The writer: a thread of its own that writes the output blocks for a file or pipe in order,
// while the program's thread works out the next answers. The blocks pass through a
// single-producer, single-consumer ring: the program's thread alone queues blocks and reads the
// counts, the writer alone writes blocks and counts them written.
//
// The writer sleeps until told of more blocks, which it is once a batch; the program waits for
// room or for the last blocks (in its one wait, with the self-pipe), and the writer wakes it at
// the end of a batch, and when it stops. After a failed write, or when asked to stop, it writes
// nothing more. Where no writer runs, or once it has stopped, the program's thread writes the
// blocks left in the ring itself (FirstUnwritten, MarkWritten).
#pragma once

#include <cstdint>
#include <string_view>

#include "console/system_interface.h"

namespace quavix::os {

inline constexpr std::uint32_t kRingBlocks = 512;
inline constexpr std::uint32_t kBatchBlocks = 64;
// The counts wrap around at 2^32, a multiple of both.
static_assert((kRingBlocks & (kRingBlocks - 1)) == 0,
              "the block counts wrap around at 2^32, which the ring's size must divide");
static_assert(kRingBlocks % kBatchBlocks == 0, "the ring holds whole batches");

// How the writer writes one block, and how it wakes the program's thread.
using WriteBlock = Status (*)(std::string_view block);
using WakeCall = void (*)();

// Starts the writer; false where no thread can start, and then none runs. Called once.
bool StartWriter(WriteBlock write, WakeCall wake);

// Whether the writer runs: started, not asked to stop, not failed.
bool WriterRuns();

// Whether the ring has room for one more block.
bool RingHasRoom();

// Copies the block (kOutputBlockSize bytes) into the ring, which has room for it; the writer is
// told of it at the end of its batch. Where no writer runs, the block waits for MarkWritten.
void QueueBlock(std::string_view block);

// Whether the block queued next ends a batch, when the writer is told of more.
bool EndsBatch();

// Tells the writer of every block queued.
void TellWriter();

// What the program's thread waits for, each a look at the count of blocks written: room for a
// whole batch, or every block queued written.
bool RingHasRoomForBatch();
bool RingWrittenAll();

// Whether the program waits for the writer, which then wakes it after each batch.
void ProgramWaits(bool waits);

// The failure of the writer's write; kOk while it has none.
Status WriterStatus();

// Asks the writer to stop after the block it writes, and whether it has.
void StopWriter();
bool WriterStopped();

// Once no writer runs: the first block queued and not written (nullptr for none), and that it is
// written.
const char* FirstUnwritten();
void MarkWritten();

}  // namespace quavix::os
