// Writes a benchmark input for quavix to standard output: `make_commands mixed|rejected LINES
// [SEED]`. The same arguments always give the same bytes.
//
// mixed: notes (plain, dotted, double-dotted), raw ticks in decimal and hexadecimal, the four
// operations, blank lines, lines with spaces and tabs, a few CRLF line ends and about one line in
// twenty that is rejected. The generator follows the running total so that multiplications and
// divisions keep it between about -20000 and 400000 ticks, as a real list of lengths would.
// rejected: the same number of lines, every one answered "Syntax Error !".
//
// No line ever reads as a quit word once its blanks are gone, so quavix answers every line.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "note_values.h"

namespace {

// splitmix64: tiny, fast and the same everywhere, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // A number from 0 to bound - 1.
  std::uint32_t Below(std::uint32_t bound) {
    return static_cast<std::uint32_t>((Next() >> 32) * bound >> 32);
  }

  template <typename T, std::size_t N>
  const T& Pick(const std::array<T, N>& items) {
    return items[Below(static_cast<std::uint32_t>(N))];
  }

 private:
  std::uint64_t state_;
};

using Note = quavix::test_support::NoteValue;
constexpr const auto& kNotes = quavix::test_support::kNoteValues;

// Lines that the parser rejects for every reason it has, none a quit word without its blanks.
constexpr std::array<std::string_view, 32> kRejected = {
    "x",     "4x",  "i961",  "i0",          "3",    "128",  "04",   "*-1",
    "/0",    "/-2", "+-4",   "I30",         "4...", ".",    "..",   "=4",
    "*",     "/",   "i",     "exitnow",     "Q",    "EXIT", "ix",   "8,",
    "i$3C1", "4 4", "+ 2 x", "*2147483648", "i-5",  "/x",   "16.5", "hello world",
};

// A raw length of 1 to 960 ticks, its count written in each integer form the parser reads.
std::string TickText(Random& random, std::uint32_t ticks) {
  static constexpr std::array<const char*, 6> kHexPrefixes = {"$", "x", "X", "0x", "0X", "$0"};
  char text[16];
  switch (random.Below(8)) {
    case 0:
    case 1: {
      const char* prefix = random.Pick(kHexPrefixes);
      std::snprintf(text, sizeof text, random.Below(2) == 0 ? "i%s%X" : "i%s%x", prefix, ticks);
      break;
    }
    case 2:
      std::snprintf(text, sizeof text, "i+%u", ticks);
      break;
    case 3:
      std::snprintf(text, sizeof text, "i00%u", ticks);
      break;
    default:
      std::snprintf(text, sizeof text, "i%u", ticks);
      break;
  }
  return text;
}

// A multiplication or division by a plain number, sometimes in hexadecimal.
std::string FactorText(Random& random, char symbol, std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, random.Below(6) == 0 ? "%c0x%x" : "%c%u", symbol, value);
  return text;
}

// Puts a space or tab at a few places, or around the line.
std::string WithBlanks(Random& random, const std::string& line) {
  static constexpr std::array<std::string_view, 4> kBlanks = {" ", "\t", "  ", " \t"};
  std::string out;
  if (random.Below(2) == 0) out += random.Pick(kBlanks);
  for (const char ch : line) {
    out += ch;
    if (random.Below(3) == 0) out += random.Pick(kBlanks);
  }
  return out;
}

std::string RejectedLine(Random& random) { return std::string(random.Pick(kRejected)); }

// One line of the mixed file; updates `total` as quavix will.
std::string MixedLine(Random& random, std::int64_t& total) {
  static constexpr std::array<std::string_view, 4> kBlankLines = {"", " ", "\t", " \t  "};

  const std::uint32_t roll = random.Below(100);
  if (roll < 5) return RejectedLine(random);
  if (roll < 8) {
    total = 0;
    return std::string(random.Pick(kBlankLines));
  }

  std::string line;
  if (roll < 20) {
    // Multiply while the total stays in range, divide otherwise.
    const std::int64_t magnitude = total < 0 ? -total : total;
    const std::uint32_t factor = random.Below(5);
    if (magnitude * factor < 400000) {
      line = FactorText(random, '*', factor);
      total *= factor;
    } else {
      const std::uint32_t divisor = 1 + random.Below(8);
      line = FactorText(random, '/', divisor);
      total /= divisor;
    }
  } else if (roll < 26 && (total > 200 || total < -200)) {
    const std::uint32_t divisor = 1 + random.Below(8);
    line = FactorText(random, '/', divisor);
    total /= divisor;
  } else {
    // Set, add or subtract a note or a raw length. A subtraction seldom takes the total below 0.
    std::string operand_text;
    std::int64_t operand = 0;
    if (random.Below(6) == 0) {
      const std::uint32_t ticks = 1 + random.Below(960);
      operand_text = TickText(random, ticks);
      operand = ticks;
    } else {
      const Note& note = random.Pick(kNotes);
      const std::uint32_t dot = random.Below(4) == 0 ? 1 + random.Below(2) : 0;
      operand_text = std::string(note.name) + std::string(dot, '.');
      operand = quavix::test_support::DottedTicks(note.ticks, dot);
    }
    const std::uint32_t op = random.Below(10);
    if (op < 3) {
      total = operand;
    } else if (op < 6 || total < -20000 || (total < operand && random.Below(8) != 0)) {
      line.push_back('+');
      total += operand;
    } else {
      line.push_back('-');
      total -= operand;
    }
    line += operand_text;
  }
  return random.Below(10) == 0 ? WithBlanks(random, line) : line;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fputs("usage: make_commands mixed|rejected LINES [SEED]\n", stderr);
    return 2;
  }
  const std::string_view kind = argv[1];
  const bool mixed = kind == "mixed";
  if (!mixed && kind != "rejected") {
    std::fputs("make_commands: the kind is mixed or rejected\n", stderr);
    return 2;
  }
  const unsigned long long lines = std::strtoull(argv[2], nullptr, 10);
  Random random(argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 20240601);

  std::string out;
  std::int64_t total = 0;
  for (unsigned long long i = 0; i < lines; ++i) {
    out += mixed ? MixedLine(random, total) : RejectedLine(random);
    out += random.Below(100) == 0 ? "\r\n" : "\n";
    if (out.size() >= (1 << 20)) {
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
      out.clear();
    }
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return 1;
  return std::fflush(stdout) == 0 ? 0 : 1;
}
