#include "console/front_end.h"

#include <algorithm>
#include <array>

#include "console/console.h"
#include "notes/command_parser.h"
#include "notes/length_text.h"
#include "notes/running_total.h"

namespace quavix {
namespace {

constexpr std::array<std::string_view, 3> QuitCommands = {"exit", "quit", "q"};

}  // namespace

bool IsBlank(char ch) { return ch == ' ' || ch == '\t'; }

std::string RemoveBlanks(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  std::copy_if(text.begin(), text.end(), std::back_inserter(kept),
               [](char ch) { return !IsBlank(ch); });
  return kept;
}

bool IsQuitCommand(std::string_view text) {
  return std::find(QuitCommands.begin(), QuitCommands.end(), text) != QuitCommands.end();
}

void PrintSyntaxError() { WriteLine(SyntaxErrorText); }

void PrintLength(std::int32_t ticks) {
  TLengthBuffer buffer;
  WriteLine(LengthText(ticks, buffer));
}

void RunCommandLoop() {
  std::int32_t Total = 0;
  TOperation Operation = TOperation::opSet;
  std::int32_t Operand = 0;
  std::string_view line;
  std::string InputLine;

  // The end of input ends the loop like a quit command.
  while (ReadLine(line)) {
    // Most lines hold no blank and are taken as read: RemoveBlanks copies only the others.
    const bool has_blank = std::any_of(line.begin(), line.end(), IsBlank);
    if (has_blank) InputLine = RemoveBlanks(line);
    const std::string_view command = has_blank ? std::string_view(InputLine) : line;
    // Quit words are tested after blank removal and never parsed.
    if (IsQuitCommand(command)) return;
    if (!ParseCommand(command, Operation, Operand)) {
      PrintSyntaxError();
      continue;
    }
    ApplyOperation(Total, Operation, Operand);
    PrintLength(Total);
  }
}

}  // namespace quavix
