#include "console/console.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "console/os_console.h"

namespace quavix {
namespace {

// The state of standard output, which exists once per process.
constexpr std::size_t kOutputBufferSize = os::kOutputBlockSize;

// The line break goes in as a block of its room, whatever its length.
constexpr std::size_t kLineBreakRoom = 2;
static_assert(os::kLineBreak.size() <= kLineBreakRoom);
constexpr auto kLineBreakBlock = [] {
  std::array<char, kLineBreakRoom> block{};
  std::copy(os::kLineBreak.begin(), os::kLineBreak.end(), block.begin());
  return block;
}();

// The room past the buffered output for a line written in place and its line break.
constexpr std::size_t kRoomPastBlock = kLineSpaceSize + kLineBreakRoom;
static_assert(kRoomPastBlock <= os::kOutputSpill);

// Between calls the buffer holds less than kOutputBufferSize bytes, and past them kRoomPastBlock
// bytes of room. A console has a buffer of its own; the output for a file or pipe is put
// together in the block that the system layer writes it from.
struct Output {
  bool to_console = false;
  // The size from which EndLine writes the buffer out: every line to a console, whole blocks to
  // anything else.
  std::size_t write_from = kOutputBufferSize;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::array<char, kOutputBufferSize + kRoomPastBlock> console_buffer;
};

Output output;

// Hands the buffered output to the system, after the blocks handed over before; false on failure.
// The buffer is emptied either way.
bool FlushBuffer() {
  const std::string_view bytes(output.buffer, output.size);
  output.size = 0;
  return os::WriteStdout(bytes);
}

[[noreturn]] void WriteFailed() { Fatal("cannot write standard output", os::LastErrorText()); }

// Writes out the whole block at the front of the buffer, which is emptied: a console at once, a
// file or pipe through the queue of blocks. For a file or pipe the bytes past the block then
// begin the buffer, the next block.
void WriteBlock() {
  output.size = 0;
  if (output.to_console) {
    if (!os::WriteStdout(std::string_view(output.buffer, kOutputBufferSize))) WriteFailed();
    return;
  }
  if (!os::QueueStdout()) WriteFailed();
  output.buffer = os::StdoutBlock().data();
}

// Appends to the 128-byte buffer, writing it out each time it fills, so that a file or pipe
// receives whole 128-byte blocks.
void BufferOutput(std::string_view bytes) {
  while (bytes.size() >= kOutputBufferSize - output.size) {
    const std::size_t room = kOutputBufferSize - output.size;
    std::copy_n(bytes.data(), room, output.buffer + output.size);
    WriteBlock();
    bytes.remove_prefix(room);
  }
  char* const tail = output.buffer + output.size;
  output.size += bytes.size();
  std::copy_n(bytes.data(), bytes.size(), tail);
}

// EndLine's writing out, once the buffer holds output.write_from bytes or more. A console is
// written the line and its break in one write, so that it shows whole and at once. A file or pipe
// receives whole blocks; what lies past the block already begins the next one.
[[gnu::noinline]] void WriteOut() {
  if (output.to_console) {
    if (!FlushBuffer()) WriteFailed();
    return;
  }
  const std::size_t rest = output.size - kOutputBufferSize;
  WriteBlock();
  output.size = rest;
}

}  // namespace

void InitConsole() {
  // On a request to end, the answers already given are written out as far as the stream allows.
  os::InitStreams([] { FlushBuffer(); });
  output.to_console = os::StdoutIsConsole();
  output.write_from = output.to_console ? 1 : kOutputBufferSize;
  output.buffer = output.to_console ? output.console_buffer.data() : os::StdoutBlock().data();
}

std::span<char, kLineSpaceSize> LineSpace() {
  return std::span<char, kLineSpaceSize>(output.buffer + output.size, kLineSpaceSize);
}

void EndLine(std::string_view written) {
  // The text in the room past the buffered output is not written out by a request to end until
  // the lock takes it in.
  os::LockOutput();
  // The new size comes from where the text ends, which the writing of it cannot change.
  const auto line_end = static_cast<std::size_t>(written.data() + written.size() - output.buffer);
  std::memcpy(output.buffer + line_end, kLineBreakBlock.data(), kLineBreakRoom);
  output.size = line_end + os::kLineBreak.size();
  if (output.size >= output.write_from) WriteOut();
  os::UnlockOutput();
}

void WriteLine(std::string_view text) {
  // Nearly every line fits in the room for a line and goes through it.
  if (text.size() <= kLineSpaceSize) {
    const std::span<char, kLineSpaceSize> space = LineSpace();
    std::copy(text.begin(), text.end(), space.begin());
    EndLine(std::string_view(space.data(), text.size()));
    return;
  }
  os::LockOutput();
  BufferOutput(text);
  BufferOutput(os::kLineBreak);
  if (output.to_console && !FlushBuffer()) WriteFailed();
  os::UnlockOutput();
}

void FinishOutput() {
  os::LockOutput();
  if (!FlushBuffer()) WriteFailed();
  os::UnlockOutput();
}

void Fatal(std::string_view what, std::string_view reason) {
  // Output that was answered before the failure stays written, as far as the stream allows.
  os::LockOutput();
  FlushBuffer();
  std::string report = "quavix: ";
  report.append(what).append(": ").append(reason).append(os::kLineBreak);
  os::WriteStderr(report);
  os::Exit(1);
}

}  // namespace quavix
