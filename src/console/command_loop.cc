#include "console/command_loop.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/line_reader.h"
#include "console/output_buffer.h"
#include "notes/command_parser.h"
#include "notes/length_text.h"
#include "notes/running_total.h"

namespace quavix {
namespace {

constexpr std::array<std::string_view, 3> QuitCommands = {"exit", "quit", "q"};

// 1 for every byte that RemoveBlanks keeps, 0 for a blank.
constexpr auto kKept = [] {
  std::array<std::uint8_t, 256> kept{};
  for (std::size_t code = 0; code < kept.size(); ++code) {
    kept[code] = IsBlank(static_cast<char>(code)) ? 0 : 1;
  }
  return kept;
}();

}  // namespace

std::string_view RemoveBlanks(std::string_view text, std::string& room) {
  // Every byte is written and the end moves past the kept ones: no branch per byte. The room only
  // grows, so that a line costs no filling of it.
  if (room.size() < text.size()) room.resize(text.size());
  char* const kept = room.data();
  std::size_t size = 0;
  for (const char ch : text) {
    kept[size] = ch;
    size += kKept[static_cast<unsigned char>(ch)];
  }
  return {room.data(), size};
}

bool IsQuitCommand(std::string_view text) {
  return std::find(QuitCommands.begin(), QuitCommands.end(), text) != QuitCommands.end();
}

bool PrintSyntaxError() { return WriteLine(SyntaxErrorText); }

static_assert(kLengthTextRoom <= kLineSpaceSize,
              "the answer's length text is written in the output's room for a line");

bool PrintLength(std::int32_t ticks) {
  // The text is written straight into the output buffer.
  return EndLine(LengthText(ticks, LineSpace().first<kLengthTextRoom>()).size());
}

// Taken into main(), which runs once, the loop would be compiled as code that runs once: for size,
// with divisions by constants done by the divide instruction. It runs for every line, and takes
// every routine it calls inline (flatten), the output of a line among them; what must stay apart
// is marked noinline.
[[gnu::hot, gnu::noinline, gnu::flatten]] Ran RunCommandLoop() {
  std::int32_t Total = 0;
  TOperation Operation = TOperation::opSet;
  std::int32_t Operand = 0;
  std::string_view line;
  std::string InputLine;
  bool has_blank = false;

  // The end of input ends the loop like a quit command.
  LineResult read = LineResult::kEnd;
  while ((read = ReadLine(line, has_blank)) == LineResult::kLine) {
    // Most lines hold no blank and are taken as read: RemoveBlanks copies only the others.
    const std::string_view command = has_blank ? RemoveBlanks(line, InputLine) : line;
    // Quit words are tested after blank removal. No quit word parses as a command, so they are
    // tested only on the lines that fail, which spares the test to nearly every line.
    if (!ParseCommand(command, Operation, Operand)) {
      if (IsQuitCommand(command)) return Ran::kDone;
      if (!PrintSyntaxError()) return Ran::kStopped;
      continue;
    }
    ApplyOperation(Total, Operation, Operand);
    if (!PrintLength(Total)) return Ran::kStopped;
  }
  return read == LineResult::kStopped ? Ran::kStopped : Ran::kDone;
}

}  // namespace quavix
