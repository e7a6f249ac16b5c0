#include "console/console.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "console/line_splitter.h"
#include "console/os_console.h"

namespace quavix {
namespace {

// The state of the two standard streams, which exist once per process.
constexpr std::size_t kInputBlockSize = std::size_t{64} * 1024;
constexpr std::size_t kOutputBufferSize = 128;

struct Input {
  std::array<char, kInputBlockSize> block;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool at_end = false;
  // A line that does not lie whole in the block, or holds a carriage return, is put together here.
  std::string line;
};

struct Output {
  bool to_console = false;
  std::array<char, kOutputBufferSize> buffer;
  std::size_t size = 0;
};

Input input;
Output output;

// Hands the buffered output to the system; false on failure. The buffer is emptied either way, so
// that a failed write is not tried again by the fatal report.
bool FlushBuffer() {
  const std::string_view bytes(output.buffer.data(), output.size);
  output.size = 0;
  return bytes.empty() || os::WriteStdout(bytes);
}

[[noreturn]] void WriteFailed() { Fatal("cannot write standard output", os::LastErrorText()); }

// Appends to the 128-byte buffer, writing it out each time it fills, so that a file or pipe
// receives whole 128-byte blocks.
void BufferOutput(std::string_view bytes) {
  while (bytes.size() >= output.buffer.size() - output.size) {
    const std::size_t room = output.buffer.size() - output.size;
    std::copy_n(bytes.data(), room, output.buffer.data() + output.size);
    output.size = output.buffer.size();
    if (!FlushBuffer()) WriteFailed();
    bytes.remove_prefix(room);
  }
  char* const tail = output.buffer.data() + output.size;
  output.size += bytes.size();
  std::copy_n(bytes.data(), bytes.size(), tail);
}

}  // namespace

void InitConsole() {
  // On a request to end, the answers already given are written out as far as the stream allows.
  os::InitStreams([] { FlushBuffer(); });
  output.to_console = os::StdoutIsConsole();
}

bool ReadLine(std::string_view& line) {
  input.line.clear();
  line = input.line;
  bool got_bytes = false;
  while (true) {
    if (input.begin == input.end) {
      if (input.at_end) return got_bytes;
      const std::ptrdiff_t n = os::ReadStdin(input.block.data(), input.block.size());
      if (n < 0) Fatal("cannot read standard input", os::LastErrorText());
      if (n == 0) {
        input.at_end = true;
        return got_bytes;
      }
      input.begin = 0;
      input.end = static_cast<std::size_t>(n);
    }
    const std::string_view chunk(input.block.data() + input.begin, input.end - input.begin);
    if (!got_bytes) {
      // Nearly every line lies whole in the block and holds no carriage return: it is handed out
      // where it stands, without a copy.
      const auto stop = std::find_if(chunk.begin(), chunk.end(), [](char ch) {
        return ch == '\n' || ch == '\r' || (ch == '\x1a' && os::kCtrlZEndsLine);
      });
      if (stop != chunk.end() && *stop != '\r') {
        const auto length = static_cast<std::size_t>(stop - chunk.begin());
        line = chunk.substr(0, length);
        input.begin += length + 1;
        return true;
      }
    }
    got_bytes = true;
    const std::size_t used = TakeLinePart(chunk, os::kCtrlZEndsLine, input.line);
    line = input.line;
    if (used != std::string_view::npos) {
      input.begin += used;
      return true;
    }
    input.begin = input.end;
  }
}

void WriteLine(std::string_view text) {
  os::LockOutput();
  // Nearly every line leaves room in the buffer and is copied straight in.
  if (text.size() + os::kLineBreak.size() < output.buffer.size() - output.size) {
    char* const tail = std::copy(text.begin(), text.end(), output.buffer.data() + output.size);
    std::copy(os::kLineBreak.begin(), os::kLineBreak.end(), tail);
    output.size += text.size() + os::kLineBreak.size();
  } else {
    BufferOutput(text);
    BufferOutput(os::kLineBreak);
  }
  // A console is written the line and its break in one write (every line the program writes fits
  // in the buffer), so that it shows whole and at once.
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
