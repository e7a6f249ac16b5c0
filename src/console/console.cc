#include "console/console.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/line_marks.h"
#include "console/os_console.h"

namespace quavix {
namespace {

// The state of the two standard streams, which exist once per process.
constexpr std::size_t kInputBlockSize = std::size_t{64} * 1024;
constexpr std::size_t kOutputBufferSize = os::kOutputBlockSize;

// MarkLineBytes reads this many bytes at once, also at the end of the bytes read; they are also
// the padding of a line that ends there.
constexpr std::size_t kMarksWidth = kLineMarksWidth;
static_assert(kMarksWidth >= kLinePadding);

struct Input {
  // The bytes of the block not handed out yet.
  const char* begin = nullptr;
  const char* end = nullptr;
  // The marks of the kMarksWidth bytes from marks_at on that lie before `end` and after the
  // lines handed out: bit i for byte marks_at + i.
  LineMarks marks;
  const char* marks_at = nullptr;
  bool at_end = false;
  // A line that does not lie whole in the block, or holds a carriage return, is put together here.
  std::string line;
  // Last, so that a sanitizer sees any read past its room.
  std::array<char, kInputBlockSize + kMarksWidth> block;
};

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

Input input;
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

// Reads the next block of standard input; false at the end of input.
bool ReadBlock() {
  if (input.at_end) return false;
  // Before the program waits for input, every whole block answered is written: whoever sends it
  // lines through a pipe may wait for their answers before sending more.
  if (os::StdinWouldWait() && !os::FlushStdout()) WriteFailed();
  const std::ptrdiff_t n = os::ReadStdin(input.block.data(), kInputBlockSize);
  if (n < 0) Fatal("cannot read standard input", os::LastErrorText());
  if (n == 0) {
    input.at_end = true;
    return false;
  }
  input.begin = input.block.data();
  input.end = input.begin + n;
  return true;
}

// Marks the bytes of the block from `at` on, which lies before its end.
void MarkBytes(const char* at) {
  input.marks = MarkLineBytes(at, os::kCtrlZEndsLine);
  input.marks.KeepFirst(static_cast<std::size_t>(input.end - at));
  input.marks_at = at;
}

// What the slow paths of ReadLine give: the line, whether it holds a blank, and whether there was
// one at all.
struct TLineRead {
  std::string_view line;
  bool has_blank = false;
  bool found = false;
};

// ReadLine for a line that goes on past the block or holds a carriage return: it is put together
// in input.line, from the bytes left in the block, which are at least one, and from further blocks.
TLineRead ReadJoinedLine() {
  input.line.clear();
  do {
    const std::string_view chunk(input.begin, static_cast<std::size_t>(input.end - input.begin));
    const std::size_t used = TakeLinePart(chunk, os::kCtrlZEndsLine, input.line);
    if (used != std::string_view::npos) {
      input.begin += used;
      break;
    }
    input.begin = input.end;
  } while (ReadBlock());
  if (input.begin < input.end) {
    MarkBytes(input.begin);
  } else {
    input.marks = {};
  }
  const std::size_t size = input.line.size();
  input.line.append(kLinePadding, '\0');
  const std::string_view line = std::string_view(input.line).substr(0, size);
  return {line, line.find_first_of(" \t") != std::string_view::npos, true};
}

// Where the marks hold no line end: marks the bytes from the start of the next line on, reading
// the next block where none are left. False where that cannot help: at the end of input, or when
// the marks already start at the line.
[[gnu::noinline]] bool MarkNextLine() {
  if (input.begin == input.end) {
    if (!ReadBlock()) return false;
  } else if (input.marks_at == input.begin) {
    return false;
  }
  MarkBytes(input.begin);
  return true;
}

// ReadLine for the lines that its fast path leaves, where MarkNextLine could not help: the end of
// input; a line that, marked from its start, has no end in the marks, as it is longer than they
// are or goes on past the block; and a line that holds a carriage return. One that lies whole in
// the block, with no carriage return but one just before its end, is handed out where it stands.
[[gnu::noinline]] TLineRead ReadAnyLine() {
  LineMarks& marks = input.marks;
  if (marks.line_ends == 0) {
    if (input.begin == input.end) return {};
    return ReadJoinedLine();
  }
  // The bits of the line's bytes and of its line end.
  const std::uint64_t through_end = marks.line_ends ^ (marks.line_ends - 1);
  const std::uint64_t in_line = marks.blanks_and_crs & through_end;
  // A carriage return just before the line end, as a CRLF line end has it, is left out where it
  // stands; others are taken out of a copy.
  const std::uint64_t crs = in_line & marks.crs;
  const std::uint64_t last_byte = (through_end >> 1) ^ (through_end >> 2);
  if (crs != 0 && crs != last_byte) return ReadJoinedLine();
  const char* const at = input.marks_at + std::countr_zero(marks.line_ends);
  marks.line_ends &= marks.line_ends - 1;
  marks.blanks_and_crs &= ~through_end;
  marks.crs &= ~through_end;
  const std::string_view line(input.begin,
                              static_cast<std::size_t>(at - input.begin) - (crs != 0 ? 1 : 0));
  input.begin = at + 1;
  return {line, (in_line & ~crs) != 0, true};
}

}  // namespace

void InitConsole() {
  // On a request to end, the answers already given are written out as far as the stream allows.
  os::InitStreams([] { FlushBuffer(); });
  output.to_console = os::StdoutIsConsole();
  output.write_from = output.to_console ? 1 : kOutputBufferSize;
  output.buffer = output.to_console ? output.console_buffer.data() : os::StdoutBlock().data();
}

bool ReadLine(std::string_view& line, bool& has_blank) {
  // A fast path for nearly every line, which ends within the marked bytes and holds no carriage
  // return: it is handed out where it stands. The bytes before the first line end are those of
  // line_ends - 1, and of the lines handed out before, whose marks are gone; no line end is also a
  // blank or carriage return. Where the marks hold no line end, the bytes from the line on are
  // marked and the fast path is tried again.
  while (true) {
    const std::uint64_t line_ends = input.marks.line_ends;
    const std::uint64_t before_end = line_ends - 1;
    const bool ends = line_ends != 0;
    const bool plain = (input.marks.blanks_and_crs & before_end) == 0;
    if (ends && (plain || (input.marks.crs & before_end) == 0)) {
      const char* const at = input.marks_at + std::countr_zero(line_ends);
      input.marks.line_ends = line_ends & before_end;
      // The marks of a line with blanks go with it.
      if (!plain) input.marks.blanks_and_crs &= ~(line_ends ^ before_end);
      line = std::string_view(input.begin, static_cast<std::size_t>(at - input.begin));
      has_blank = !plain;
      input.begin = at + 1;
      return true;
    }
    if (ends || !MarkNextLine()) break;
  }
  // The slow path hands its line back as a value, so that the caller's line need not live in
  // memory for it.
  const TLineRead read = ReadAnyLine();
  line = read.line;
  has_blank = read.has_blank;
  return read.found;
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
