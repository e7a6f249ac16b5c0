// Every line of the input through the whole command path on one running total, as the command loop
// does it, checked against plain readings of the command grammar and of the text of a length; and
// the condensed text of every line, which line input hands out for a long one, against the line.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_loop.h"
#include "console/condensed_line.h"
#include "length_buffer.h"
#include "long_runs.h"
#include "note_values.h"
#include "notes/command_parser.h"
#include "notes/length_text.h"
#include "notes/note_tables.h"
#include "notes/running_total.h"
#include "simple_int.h"

namespace {

using quavix::TOperation;

std::string Printable(std::string_view text) {
  std::string shown;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 32 && byte < 127 && ch != '\\') {
      shown += ch;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    }
  }
  return shown;
}

[[noreturn]] void Fail(std::string_view what, std::string_view line, std::int32_t total) {
  std::fprintf(stderr, "fuzz_line: %.*s; line \"%s\", total before it %d\n",
               static_cast<int>(what.size()), what.data(), Printable(line).c_str(), total);
  std::abort();
}

struct Command {
  TOperation operation;
  std::int32_t operand;
  bool operator==(const Command&) const = default;
};

// Every note text of a set, add or subtract command with its length, written out in full: each
// note value plain, dotted and double-dotted, and the empty text, which stands for no length.
struct NoteLength {
  std::string text;
  std::int32_t ticks;
};
const std::vector<NoteLength> kNoteLengths = [] {
  std::vector<NoteLength> lengths;
  for (const auto& [name, ticks] : quavix::test_support::kNoteValues) {
    for (std::size_t dots = 0; dots <= 2; ++dots) {
      lengths.push_back(
          {std::string(name) + std::string(dots, '.'),
           static_cast<std::int32_t>(quavix::test_support::DottedTicks(ticks, dots))});
    }
  }
  lengths.push_back({"", 0});
  return lengths;
}();

// The command a blank-free line stands for, or nothing when it is none.
std::optional<Command> SimpleParse(std::string_view line) {
  TOperation operation = TOperation::opSet;
  if (!line.empty()) {
    switch (line[0]) {
      case '+':
        operation = TOperation::opAdd;
        break;
      case '-':
        operation = TOperation::opSubtract;
        break;
      case '*':
        operation = TOperation::opMultiply;
        break;
      case '/':
        operation = TOperation::opDivide;
        break;
      default:
        break;
    }
  }
  const std::string_view rest = operation == TOperation::opSet ? line : line.substr(1);

  if (operation == TOperation::opMultiply || operation == TOperation::opDivide) {
    const std::optional<std::int32_t> number = quavix::fuzz::SimpleStrToInt(rest);
    const std::int32_t least = operation == TOperation::opMultiply ? 0 : 1;
    if (!number || *number < least) return std::nullopt;
    return Command{operation, *number};
  }
  if (!rest.empty() && rest[0] == 'i') {
    const std::optional<std::int32_t> ticks = quavix::fuzz::SimpleStrToInt(rest.substr(1));
    if (!ticks || *ticks < 1 || *ticks > 960) return std::nullopt;
    return Command{operation, *ticks};
  }
  for (const NoteLength& note : kNoteLengths) {
    if (note.text == rest) return Command{operation, note.ticks};
  }
  return std::nullopt;
}

// The range that the operand of an accepted command must obey, whatever the line was.
bool OperandInRange(Command command) {
  switch (command.operation) {
    case TOperation::opSet:
    case TOperation::opAdd:
    case TOperation::opSubtract:
      for (const NoteLength& note : kNoteLengths) {
        if (note.ticks == command.operand) return true;
      }
      return command.operand >= 1 && command.operand <= 960;
    case TOperation::opMultiply:
      return command.operand >= 0;
    case TOperation::opDivide:
      return command.operand >= 1;
  }
  return false;
}

// The new total in wide arithmetic, brought back into 32 bits modulo 2^32.
std::int32_t SimpleApply(std::int32_t total, Command command) {
  const std::int64_t a = total;
  const std::int64_t b = command.operand;
  std::int64_t wide = 0;
  switch (command.operation) {
    case TOperation::opSet:
      wide = b;
      break;
    case TOperation::opAdd:
      wide = a + b;
      break;
    case TOperation::opSubtract:
      wide = a - b;
      break;
    case TOperation::opMultiply:
      wide = a * b;
      break;
    case TOperation::opDivide:
      wide = a / b;
      break;
  }
  std::int64_t bits = wide % (std::int64_t{1} << 32);
  if (bits < 0) bits += std::int64_t{1} << 32;
  if (bits >= std::int64_t{1} << 31) bits -= std::int64_t{1} << 32;
  return static_cast<std::int32_t>(bits);
}

// A count as the formatter writes it: decimal digits without a leading zero.
std::optional<std::int64_t> ReadCount(std::string_view text) {
  if (text.empty() || text.size() > 10 || text[0] == '0') return std::nullopt;
  std::int64_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    value = value * 10 + (ch - '0');
  }
  return value;
}

// Reads the text of a length back into ticks, or nothing when it is not in the form written for
// lengths: "0"; or note values in falling order joined by " + ", each once except the whole note,
// which may be "1*N" with N of 2 or more, and last "iN" for 1 to 59 ticks; a negative length as
// "-" and the text of its magnitude with " - " for every " + ".
std::optional<std::int64_t> ReadLengthText(std::string_view text) {
  constexpr const auto& kNotes = quavix::test_support::kNoteValues;

  if (text == "0") return 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.remove_prefix(1);
  const std::string_view separator = negative ? " - " : " + ";

  std::int64_t sum = 0;
  std::size_t next_note = 0;  // notes before this one may not come any more
  bool raw_seen = false;
  while (true) {
    const std::size_t end = text.find(separator);
    const std::string_view part = text.substr(0, end);
    if (raw_seen) return std::nullopt;  // the raw ticks come last
    if (!part.empty() && part[0] == 'i') {
      const std::optional<std::int64_t> ticks = ReadCount(part.substr(1));
      if (!ticks || *ticks > 59) return std::nullopt;
      sum += *ticks;
      raw_seen = true;
    } else {
      const std::size_t star = part.find('*');
      const std::string_view name = part.substr(0, star);
      std::int64_t count = 1;
      if (star != std::string_view::npos) {
        const std::optional<std::int64_t> written = ReadCount(part.substr(star + 1));
        if (name != "1" || !written || *written < 2) return std::nullopt;
        count = *written;
      }
      std::size_t k = next_note;
      while (k < kNotes.size() && kNotes[k].name != name) ++k;
      if (k == kNotes.size()) return std::nullopt;
      sum += count * kNotes[k].ticks;
      next_note = k + 1;
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + separator.size());
  }
  return negative ? -sum : sum;
}

// The answer the command loop writes for one line, or nothing for a quit command; updates the
// total and checks each step on the way.
std::optional<std::string> Answer(std::string_view line, std::int32_t& total) {
  std::string room;
  const std::string_view kept = quavix::RemoveBlanks(line, room);
  std::string plain;
  for (const char ch : line) {
    if (ch != ' ' && ch != '\t') plain += ch;
  }
  if (kept != plain)
    Fail("RemoveBlanks keeps other bytes than all but spaces and tabs", line, total);

  const bool quit = kept == "exit" || kept == "quit" || kept == "q";
  if (quavix::IsQuitCommand(kept) != quit) Fail("IsQuitCommand is wrong", line, total);
  if (quit) return std::nullopt;

  Command command{};
  // The command is parsed from a copy on the heap no longer than it, so that the sanitizer sees
  // any read past it.
  const std::vector<char> copy(kept.begin(), kept.end());
  const bool accepted = quavix::ParseCommand(std::string_view(copy.data(), copy.size()),
                                             command.operation, command.operand);
  const std::optional<Command> expected = SimpleParse(kept);
  if (accepted != expected.has_value()) {
    Fail(accepted ? "ParseCommand accepts a line that is no command"
                  : "ParseCommand rejects a command",
         line, total);
  }
  if (!accepted) return std::string(quavix::SyntaxErrorText);
  if (!OperandInRange(command)) Fail("operand out of its range", line, total);
  if (command != *expected) Fail("ParseCommand gives another operation or operand", line, total);

  const std::int32_t before = total;
  quavix::ApplyOperation(total, command.operation, command.operand);
  if (total != SimpleApply(before, command))
    Fail("ApplyOperation gives another total", line, before);

  quavix::test_support::LengthBuffer buffer;
  std::string text(quavix::LengthText(total, buffer.Room()));
  const std::optional<std::int64_t> read_back = ReadLengthText(text);
  if (read_back != total) {
    Fail("the text \"" + text + "\" of the new total " + std::to_string(total) +
             " does not read back to it",
         line, before);
  }
  return text;
}

// The line with blanks put in at places that depend on its bytes.
std::string WithBlanks(std::string_view line) {
  std::string blanked;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    if ((byte + i) % 3 == 0) blanked += (byte & 1) != 0 ? ' ' : '\t';
    blanked += line[i];
  }
  blanked += (line.size() & 1) != 0 ? "\t " : " ";
  return blanked;
}

// The condensed text of the line, which has no line end, condensed in chunks of a size that
// depends on the line.
std::string Condensed(std::string_view line) {
  constexpr std::size_t kChunkSizes[] = {1, 3, 63, 64, 65, 1000, 4096};
  const std::size_t chunk_size = kChunkSizes[line.size() % std::size(kChunkSizes)];
  quavix::CondensedLine condensed;
  for (std::size_t at = 0; at < line.size(); at += chunk_size) {
    if (quavix::CondenseLinePart(line.substr(at, chunk_size), false, condensed) !=
        std::string_view::npos) {
      Fail("CondenseLinePart finds a line end in a line", line, 0);
    }
  }
  return std::string(condensed.Text());
}

}  // namespace

// Every line is also answered in its condensed form, which must have its answer. In fuzz_line_long
// the input's run marks stand for long runs (long_runs.h), so that lines of many KiB of blanks,
// zeros, carriage returns and NUL bytes come too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view data_bytes(reinterpret_cast<const char*>(data), size);
  const std::string bytes = quavix::test_support::kLongRuns
                                ? quavix::test_support::WithLongRuns(data_bytes)
                                : std::string(data_bytes);
  std::string_view input = bytes;
  std::int32_t total = 0;
  std::int32_t blanked_total = 0;
  std::int32_t without_crs_total = 0;
  std::int32_t condensed_total = 0;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);

    const std::int32_t before = total;
    const std::optional<std::string> answer = Answer(line, total);
    const std::string blanked = WithBlanks(line);
    if (Answer(blanked, blanked_total) != answer || blanked_total != total) {
      Fail("blanks change the answer", blanked, before);
    }
    // Line input takes the carriage returns out of a line, and condenses a long one.
    std::string without_crs(line);
    std::erase(without_crs, '\r');
    const std::int32_t before_crs = without_crs_total;
    const std::optional<std::string> without_crs_answer = Answer(without_crs, without_crs_total);
    if (Answer(Condensed(line), condensed_total) != without_crs_answer ||
        condensed_total != without_crs_total) {
      Fail("the condensed line has another answer", without_crs, before_crs);
    }
    if (!answer) break;  // a quit command ends the loop
  }
  return 0;
}
