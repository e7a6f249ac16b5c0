#include "console/line_reader.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/condensed_line.h"
#include "console/line_marks.h"
#include "console/program_end.h"
#include "console/system_interface.h"
#include "notes/invariant_checks.h"

namespace quavix {
namespace {

constexpr std::size_t kInputBlockSize = std::size_t{64} * 1024;

// MarkLineBytes reads this many bytes at once, also from the last bytes read: the block has that
// many bytes past the part that reads fill, whatever they hold, and the marks of those are left out
// (KeepFirst).
constexpr std::size_t kMarksWidth = kLineMarksWidth;

// The state of standard input, which exists once per process.
struct Input {
  // The bytes of the block not handed out yet.
  const char* begin = nullptr;
  const char* end = nullptr;
  // The marks of the kMarksWidth bytes from marks_at on that lie before `end` and after the
  // lines handed out: bit i for byte marks_at + i. No mark stands for a byte before `begin`.
  LineMarks marks;
  const char* marks_at = nullptr;
  bool at_end = false;
  bool stopped = false;  // by a request to end, for good
  // A line that does not lie whole in the block, or holds a carriage return, is put together here,
  // up to kLongestHeldLine bytes;
  std::string line;
  // a longer one is condensed here instead.
  CondensedLine long_line;
  // The bytes read, then the kMarksWidth bytes that only MarkLineBytes reads. Last, so that a
  // sanitizer sees any read past them.
  std::array<char, kInputBlockSize + kMarksWidth> block;
};

Input input;

// Ends the program where the marks break their rule: they must be exactly those of the bytes from
// `begin` to `end` among the kMarksWidth from marks_at, which lie in the block, and none where no
// bytes are left.
void CheckMarks() {
  const LineMarks& marks = input.marks;
  const bool none = (marks.line_ends | marks.blanks_and_crs | marks.crs) == 0;
  bool kept = none;
  if (input.begin != input.end) {
    const char* const block = input.block.data();
    const bool in_block = block <= input.marks_at && input.marks_at <= input.begin &&
                          input.begin < input.end && input.end <= block + kInputBlockSize &&
                          input.begin - input.marks_at <= std::ptrdiff_t{kMarksWidth};
    kept = in_block;
    if (in_block) {
      LineMarks want = MarkLineBytes(input.marks_at, os::kCtrlZEndsLine);
      want.KeepFirst(static_cast<std::size_t>(input.end - input.marks_at));
      const auto handed_out = static_cast<std::size_t>(input.begin - input.marks_at);
      const std::uint64_t left = handed_out < kMarksWidth ? ~std::uint64_t{0} << handed_out : 0;
      kept = marks.line_ends == (want.line_ends & left) &&
             marks.blanks_and_crs == (want.blanks_and_crs & left) && marks.crs == (want.crs & left);
    }
  }
  if (!kept) InvariantBroken("line input", "the marks are not those of the bytes left");
}

// Reads the next block of standard input; false at the end of input or where a request to end
// stopped it (input.stopped).
bool ReadBlock() {
  if (input.at_end || input.stopped) return false;
  // Before the program waits for input, every whole block answered is written: whoever sends it
  // lines through a pipe may wait for their answers before sending more.
  if (os::StdinWouldWait()) {
    const os::Status status = os::FlushStdout();
    if (status.kind == os::Status::kFailed) {
      EndFailed("cannot write standard output", os::ReasonText(status.error));
    }
    input.stopped = status.kind == os::Status::kStopped;
    if (input.stopped) return false;
  }
  const os::Read read = os::ReadStdin(input.block.data(), kInputBlockSize);
  if (read.status.kind == os::Status::kFailed) {
    EndFailed("cannot read standard input", os::ReasonText(read.status.error));
  }
  input.stopped = read.status.kind == os::Status::kStopped;
  if (input.stopped) return false;
  const std::size_t n = read.size;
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
struct LineRead {
  std::string_view line;
  bool has_blank = false;
  bool found = false;
};

// ReadLine for a line that cannot be handed out where it stands, as it has no end in the marks or
// holds a carriage return: it is put together in input.line, from the bytes left in the block,
// which are at least one, and from further blocks. Past kLongestHeldLine bytes it is condensed
// instead, and its condensed text is handed out.
LineRead ReadJoinedLine() {
  input.line.clear();
  std::size_t held = 0;  // the bytes of the line taken into input.line
  bool condensed = false;
  do {
    std::string_view chunk(input.begin, static_cast<std::size_t>(input.end - input.begin));
    if (!condensed) chunk = chunk.substr(0, kLongestHeldLine + 1 - held);
    const std::size_t used = condensed
                                 ? CondenseLinePart(chunk, os::kCtrlZEndsLine, input.long_line)
                                 : TakeLinePart(chunk, os::kCtrlZEndsLine, input.line);
    if (used != std::string_view::npos) {
      input.begin += used;
      break;
    }
    input.begin += chunk.size();
    held += chunk.size();
    if (!condensed && held > kLongestHeldLine) {
      condensed = true;
      input.long_line = {};
      CondenseLinePart(input.line, os::kCtrlZEndsLine, input.long_line);
    }
  } while (input.begin < input.end || ReadBlock());
  if (input.begin < input.end) {
    MarkBytes(input.begin);
  } else {
    input.marks = {};
  }
  // A line cut off by a request to end is no line.
  if (input.stopped) return {};
  if (condensed) return {input.long_line.Text(), false, true};
  const std::string_view line = input.line;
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
[[gnu::noinline]] LineRead ReadLineSlowly() {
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

LineResult ReadLine(std::string_view& line, bool& has_blank) {
  if constexpr (kCheckInvariants) CheckMarks();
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
      if constexpr (kCheckInvariants) CheckMarks();
      return LineResult::kLine;
    }
    if (ends || !MarkNextLine()) break;
  }
  // The slow path hands its line back as a value, so that the caller's line need not live in
  // memory for it.
  const LineRead read = ReadLineSlowly();
  line = read.line;
  has_blank = read.has_blank;
  if constexpr (kCheckInvariants) CheckMarks();
  if (read.found) return LineResult::kLine;
  if (input.stopped) return LineResult::kStopped;
  // The end of input, once handed out, is forgotten: what comes after it is read anew.
  input.at_end = false;
  return LineResult::kEnd;
}

}  // namespace quavix
