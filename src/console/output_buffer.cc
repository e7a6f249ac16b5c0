#include "console/output_buffer.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "console/system_interface.h"

namespace quavix {
namespace {

constexpr std::size_t kOutputBufferSize = os::kOutputBlockSize;
static_assert(kLineSpaceSize < kOutputBufferSize,
              "a line in the room must leave less than a block once a block is passed on");

// The line break goes in as a block of its room, whatever its length.
constexpr std::size_t kLineBreakRoom = 2;
static_assert(os::kLineBreak.size() <= kLineBreakRoom, "the line break must fit in its room");
constexpr auto kLineBreakBlock = [] {
  std::array<char, kLineBreakRoom> block{};
  std::copy(os::kLineBreak.begin(), os::kLineBreak.end(), block.begin());
  return block;
}();

// The state of standard output, which exists once per process. Between calls the buffer holds less
// than kOutputBufferSize bytes, and past them the room for a line written in place and its line
// break. Once a request to end has stopped the output, it holds what the system did not take, which
// EndByRequest writes out.
struct Output {
  bool to_console = false;
  bool stopped = false;
  // The size from which EndLine writes the buffer out: every line to a console, whole blocks to
  // anything else.
  std::size_t write_from = kOutputBufferSize;
  std::size_t size = 0;
  std::array<char, kOutputBufferSize + kLineSpaceSize + kLineBreakRoom> buffer;
};

Output output;

[[noreturn]] void WriteFailed(const os::Status& status) {
  EndFailed("cannot write standard output", os::ReasonText(status.error));
}

// Passes the first `count` bytes of the buffer on to the system: a whole block of a file's or
// pipe's to the queue of blocks, anything else written at once. What the system took leaves the
// buffer; false where a request to end stopped it, and the rest stays for EndByRequest.
bool PassOn(std::size_t count) {
  std::string_view bytes(output.buffer.data(), count);
  const os::Status status = !output.to_console && count == kOutputBufferSize
                                ? os::QueueStdout(bytes)
                                : os::WriteStdout(bytes);
  if (status.kind == os::Status::kFailed) WriteFailed(status);
  const std::size_t taken = count - bytes.size();
  output.size -= taken;
  std::memmove(output.buffer.data(), output.buffer.data() + taken, output.size);
  if (status.kind == os::Status::kOk) return true;
  output.stopped = true;
  return false;
}

// Appends to the 128-byte buffer, passing it on each time it fills, so that a file or pipe
// receives whole 128-byte blocks. Where a request to end stops it, the rest of the bytes is not
// written.
bool AppendToBuffer(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t part = std::min(bytes.size(), kOutputBufferSize - output.size);
    std::copy_n(bytes.begin(), part, output.buffer.begin() + output.size);
    output.size += part;
    bytes.remove_prefix(part);
    if (output.size == kOutputBufferSize && !PassOn(kOutputBufferSize)) return false;
  }
  return true;
}

// EndLine's passing on, once the buffer holds output.write_from bytes or more. A console is
// written the line and its break in one write, so that it shows whole and at once. A file or pipe
// receives whole blocks; what lies past the block begins the next one.
[[gnu::noinline]] bool PassOnLine() {
  return PassOn(output.to_console ? output.size : kOutputBufferSize);
}

}  // namespace

void InitConsole() {
  output.to_console = os::InitStreams();
  output.write_from = output.to_console ? 1 : kOutputBufferSize;
}

TextRoom<kLineSpaceSize> LineSpace() { return RoomIn<kLineSpaceSize>(output.buffer, output.size); }

bool EndLine(std::size_t length) {
  std::copy(kLineBreakBlock.begin(), kLineBreakBlock.end(),
            output.buffer.begin() + output.size + length);
  output.size += length + os::kLineBreak.size();
  return output.size < output.write_from || PassOnLine();
}

bool WriteLine(std::string_view text) {
  // Nearly every line fits in the room for a line and goes through it.
  if (text.size() <= kLineSpaceSize) {
    std::copy(text.begin(), text.end(), LineSpace().begin());
    return EndLine(text.size());
  }
  if (!AppendToBuffer(text) || !AppendToBuffer(os::kLineBreak)) return false;
  return !output.to_console || PassOn(output.size);
}

Ran FinishOutput() {
  if (output.stopped || !PassOn(output.size)) return Ran::kStopped;
  return Ran::kDone;
}

os::Status WriteOutInTime() {
  os::BoundWrites();
  std::string_view bytes(output.buffer.data(), output.size);
  const os::Status status = os::WriteStdout(bytes);
  output.size = 0;
  return status;
}

}  // namespace quavix
