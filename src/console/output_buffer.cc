#include "console/output_buffer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "console/system_interface.h"

namespace quavix {
namespace {

// The state of standard output, which exists once per process.
constexpr std::size_t kOutputBufferSize = os::kOutputBlockSize;
static_assert(kLineSpaceSize < kOutputBufferSize);

// The line break goes in as a block of its room, whatever its length.
constexpr std::size_t kLineBreakRoom = 2;
static_assert(os::kLineBreak.size() <= kLineBreakRoom);
constexpr auto kLineBreakBlock = [] {
  std::array<char, kLineBreakRoom> block{};
  std::copy(os::kLineBreak.begin(), os::kLineBreak.end(), block.begin());
  return block;
}();

// Between calls the buffer holds less than kOutputBufferSize bytes, and past them the room for a
// line written in place and its line break.
struct Output {
  bool to_console = false;
  // The size from which EndLine writes the buffer out: every line to a console, whole blocks to
  // anything else.
  std::size_t write_from = kOutputBufferSize;
  std::size_t size = 0;
  std::array<char, kOutputBufferSize + kLineSpaceSize + kLineBreakRoom> buffer;
};

Output output;

// Hands the buffered output to the system, after the blocks handed over before; false on failure.
// The buffer is emptied either way.
bool FlushBuffer() {
  const std::string_view bytes(output.buffer.data(), output.size);
  output.size = 0;
  return os::WriteStdout(bytes);
}

[[noreturn]] void WriteFailed() { Fatal("cannot write standard output", os::LastErrorText()); }

void Report(std::string_view what, std::string_view reason) {
  std::string report = "quavix: ";
  report.append(what).append(": ").append(reason).append(os::kLineBreak);
  os::WriteStderr(report);
}

// The words of the write path, one meaning each: a function here passes the buffer on to the
// system layer, which writes (to the system, at once), queues (for the writer thread) or flushes
// (empties what it holds); FlushBuffer empties this buffer into it.

// Passes the block at the front of the buffer on: a console's at once, a file's or pipe's to the
// queue of blocks. The bytes past it move to the front first, so that a request to end that the
// write waits for finds the buffer without the block.
void PassOnBlock() {
  std::array<char, kOutputBufferSize> block;
  std::copy_n(output.buffer.begin(), kOutputBufferSize, block.begin());
  output.size -= kOutputBufferSize;
  std::copy_n(output.buffer.begin() + kOutputBufferSize, output.size, output.buffer.begin());
  if (!(output.to_console ? os::WriteStdout(std::string_view(block.data(), block.size()))
                          : os::QueueStdout(block))) {
    WriteFailed();
  }
}

// Appends to the 128-byte buffer, writing it out each time it fills, so that a file or pipe
// receives whole 128-byte blocks.
void AppendToBuffer(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t part = std::min(bytes.size(), kOutputBufferSize - output.size);
    std::copy_n(bytes.begin(), part, output.buffer.begin() + output.size);
    output.size += part;
    bytes.remove_prefix(part);
    if (output.size == kOutputBufferSize) PassOnBlock();
  }
}

// EndLine's passing on, once the buffer holds output.write_from bytes or more. A console is
// written the line and its break in one write, so that it shows whole and at once. A file or pipe
// receives whole blocks; what lies past the block begins the next one.
[[gnu::noinline]] void PassOn() {
  if (output.to_console) {
    if (!FlushBuffer()) WriteFailed();
    return;
  }
  PassOnBlock();
}

}  // namespace

void InitConsole() {
  os::InitStreams();
  output.to_console = os::StdoutIsConsole();
  output.write_from = output.to_console ? 1 : kOutputBufferSize;
}

void MeetRequestsToEnd() {
  // On a request to end, the answers already given are written out as far as the stream allows.
  os::MeetRequestsToEnd([] {
    if (!FlushBuffer()) Report("cannot write standard output", os::LastErrorText());
  });
}

LineRoom LineSpace() { return LineRoom::Within(output.buffer, output.size); }

void EndLine(std::size_t length) {
  // The text in the room past the buffered output is not written out by a request to end until
  // the lock takes it in.
  os::LockOutput();
  std::copy(kLineBreakBlock.begin(), kLineBreakBlock.end(),
            output.buffer.begin() + output.size + length);
  output.size += length + os::kLineBreak.size();
  if (output.size >= output.write_from) PassOn();
  os::UnlockOutput();
}

void WriteLine(std::string_view text) {
  // Nearly every line fits in the room for a line and goes through it.
  if (text.size() <= kLineSpaceSize) {
    std::copy(text.begin(), text.end(), LineSpace().Bytes().begin());
    EndLine(text.size());
    return;
  }
  os::LockOutput();
  AppendToBuffer(text);
  AppendToBuffer(os::kLineBreak);
  if (output.to_console && !FlushBuffer()) WriteFailed();
  os::UnlockOutput();
}

void FinishOutput() {
  os::LockOutput();
  if (!FlushBuffer()) WriteFailed();
  os::UnlockOutput();
}

void Fatal(std::string_view what, std::string_view reason) {
  // Output that was answered before the failure stays written, as far as the stream takes it
  // without waiting long.
  os::LockOutput();
  os::BoundWrites();
  FlushBuffer();
  Report(what, reason);
  os::Exit(1);
}

}  // namespace quavix
