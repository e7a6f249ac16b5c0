#include "notes/length_text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "notes/note_tables.h"

namespace quavix {
namespace {

// The text is a sum of the notes with a length, from the whole note (index 0) down to the shortest
// one; the notes below a whole note are kShortestNote in number.
constexpr std::size_t kShortestNote = [] {
  std::size_t note = 0;
  while (note + 1 < NoteTicks.size() && NoteTicks[note + 1] > 0) ++note;
  return note;
}();
static_assert(NoteTicks[0] > 0, "the whole note, entry 0 of the note tables, must have a length");
static_assert(
    [] {
      for (std::size_t k = kShortestNote + 1; k < NoteTicks.size(); ++k) {
        if (NoteTicks[k] != 0) return false;
      }
      return true;
    }(),
    "the notes with a length must come first in the note tables, from the longest down");
constexpr auto kWholeNote = static_cast<std::uint32_t>(NoteTicks[0]);
constexpr auto kShortestTicks = static_cast<std::uint32_t>(NoteTicks[kShortestNote]);

// Every note value is half the one before it, so that the notes below a whole note in a greedy sum
// are the bits of its count of shortest notes: 2 to the power kShortestNote patterns of them.
static_assert(
    [] {
      for (std::size_t k = 1; k <= kShortestNote; ++k) {
        if (NoteTicks[k - 1] != 2 * NoteTicks[k]) return false;
      }
      return true;
    }(),
    "every note length must be half the one before it");
constexpr std::uint32_t kPatterns = std::uint32_t{1} << kShortestNote;
static_assert(kPatterns * kShortestTicks == kWholeNote,
              "the shortest notes in a whole note must be the patterns of the notes below it");

// A piece of text of at most Size - 1 characters, its length in the last byte. A piece is copied
// whole, as one fixed-size block, and the end moves on by its length.
template <std::size_t Size>
struct Piece {
  std::array<char, Size> bytes{};

  [[nodiscard]] constexpr std::size_t Length() const {
    return static_cast<unsigned char>(bytes[Size - 1]);
  }
  constexpr void Append(std::string_view text) {
    for (const char ch : text) {
      const std::size_t at = Length();
      // A text too long for the piece gets a length that no piece can have, for the checks of the
      // tables below to report.
      if (at + 1 >= Size) {
        bytes[Size - 1] = static_cast<char>(Size);
        return;
      }
      bytes[at] = ch;
      bytes[Size - 1] = static_cast<char>(at + 1);
    }
  }
  constexpr void AppendDecimal(std::uint32_t value) {
    char digits[10] = {};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (count > 0) Append(std::string_view(&digits[--count], 1));
  }
};

// A table of pieces indexed by [negative][n], for n below N, and then [negative][N + n] for the
// same pieces with something written before them; each written by write(piece, negative, before,
// n).
template <typename PieceType, std::size_t N, typename Write>
constexpr auto PieceTable(Write write) {
  std::array<std::array<PieceType, 2 * N>, 2> pieces{};
  for (std::size_t negative = 0; negative < 2; ++negative) {
    for (std::size_t before = 0; before < 2; ++before) {
      for (std::uint32_t n = 0; n < N; ++n) {
        write(pieces[negative][before * N + n], negative != 0, before != 0, n);
      }
    }
  }
  return pieces;
}

// The separator in front of a part that has another part before it.
constexpr std::string_view Separator(bool negative, bool before) {
  if (!before) return "";
  return negative ? " - " : " + ";
}

// The whole notes of the counts below kTabledWholes: none, "1", then "1*" and the count.
constexpr std::uint32_t kTabledWholes = 1000;
using WholePiece = Piece<8>;
constexpr auto kWholePieces = [] {
  std::array<WholePiece, kTabledWholes> pieces{};
  for (std::uint32_t count = 1; count < kTabledWholes; ++count) {
    WholePiece& piece = pieces[count];
    piece.Append(NoteNames[0]);
    if (count == 1) continue;
    piece.Append("*");
    piece.AppendDecimal(count);
  }
  return pieces;
}();

// The notes below a whole note, for each count of shortest notes below kPatterns: note k is the
// shortest note times 2 to the power kShortestNote - k, so the greedy sum holds it exactly when
// that bit of the count is set. Indexed by [negative][count], or [negative][kPatterns + count]
// after whole notes.
using NotePiece = Piece<32>;
constexpr auto kNotePieces = PieceTable<NotePiece, kPatterns>(
    [](NotePiece& piece, bool negative, bool wholes, std::uint32_t count) {
      for (std::size_t k = 1; k <= kShortestNote; ++k) {
        if (((count >> (kShortestNote - k)) & 1u) == 0) continue;
        piece.Append(Separator(negative, wholes || piece.Length() > 0));
        piece.Append(NoteNames[k]);
      }
    });

// The ticks left over, fewer than a shortest note, "i" and their digits, indexed by
// [negative][ticks], or [negative][kShortestTicks + ticks] after notes. With nothing before and no
// tick left, the length is 0 and its text "0".
using TickPiece = Piece<8>;
constexpr auto kTickPieces = PieceTable<TickPiece, kShortestTicks>(
    [](TickPiece& piece, bool negative, bool before, std::uint32_t ticks) {
      if (ticks == 0) {
        if (!before) piece.Append("0");
        return;
      }
      piece.Append(Separator(negative, before));
      piece.Append(std::string_view(&RawTickPrefix, 1));
      piece.AppendDecimal(ticks);
    });

// The longest text of a table of pieces.
template <typename Table>
constexpr std::size_t LongestPiece(const Table& table) {
  std::size_t longest = 0;
  for (const auto& pieces : table) {
    for (const auto& piece : pieces) longest = std::max(longest, piece.Length());
  }
  return longest;
}
static_assert(LongestPiece(kNotePieces) < sizeof(NotePiece),
              "the longest text of the notes below a whole note does not fit a NotePiece");
static_assert(LongestPiece(kTickPieces) < sizeof(TickPiece),
              "the longest text of the ticks left over does not fit a TickPiece");
static_assert(std::max_element(kWholePieces.begin(), kWholePieces.end(),
                               [](const auto& a, const auto& b) { return a.Length() < b.Length(); })
                      ->Length() < sizeof(WholePiece),
              "the longest text of the tabled whole notes does not fit a WholePiece");

// The kLengthTextRoom bytes hold the whole notes ("-1*" and at most 6 digits) and both pieces, each
// copied whole.
constexpr std::size_t kWholesRoom = 3 + 6;
static_assert(NoteNames[0].size() == 1, "LengthText writes the whole note's name as one character");
static_assert((std::uint32_t{1} << 31) / kWholeNote < 1'000'000,
              "a count of whole notes must have at most 6 digits");
static_assert(kWholesRoom + LongestPiece(kNotePieces) + LongestPiece(kTickPieces) <=
                  kLongestLengthText,
              "a length text can be longer than kLongestLengthText");
static_assert(kWholesRoom + sizeof(NotePiece) <= kLengthTextRoom &&
                  1 + sizeof(WholePiece) <= kLengthTextRoom &&
                  kWholesRoom + LongestPiece(kNotePieces) + sizeof(TickPiece) <= kLengthTextRoom,
              "kLengthTextRoom has no room for the longest text and the blocks copied past it");

// Copies the piece whole to `out`, which has room for it, and returns the end of its text.
template <std::size_t Size>
char* CopyPiece(const Piece<Size>& piece, char* out) {
  std::memcpy(out, piece.bytes.data(), Size);
  return out + piece.Length();
}

}  // namespace

std::string_view LengthText(std::int32_t ticks, TextRoom<kLengthTextRoom> room) {
  const bool negative = ticks < 0;
  // The magnitude of the most negative total does not fit in 32 signed bits.
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(ticks) : static_cast<std::uint32_t>(ticks);
  char* const begin = room.data();
  begin[0] = '-';
  char* const start = begin + (negative ? 1 : 0);

  // A whole note is kPatterns shortest notes: one division gives the whole notes, the pattern of
  // the notes below one and the ticks left over.
  const std::uint32_t shortest_notes = magnitude / kShortestTicks;
  const std::uint32_t ticks_left = magnitude - shortest_notes * kShortestTicks;
  const std::uint32_t wholes = shortest_notes / kPatterns;

  // Only whole notes can occur more than once: "1", or "1*" and their count. Counts of three
  // digits at most, which nearly every total has, are copied from a table in one go.
  char* end = nullptr;
  if (wholes < kTabledWholes) {
    end = CopyPiece(kWholePieces[wholes], start);
  } else {
    start[0] = NoteNames[0][0];
    start[1] = '*';
    end = std::to_chars(start + 2, begin + kLengthTextRoom, wholes).ptr;
  }

  // Below a whole note each length is one of the note pieces and one of the tick pieces; together
  // the two tables hold the text of every remainder, each piece going in with one fixed-size copy.
  // The pieces with something before them lie in the second half of their tables.
  const std::size_t sign = negative ? 1 : 0;
  const std::uint32_t pattern = shortest_notes % kPatterns;
  end = CopyPiece(kNotePieces[sign][(wholes > 0 ? kPatterns : 0) + pattern], end);
  end = CopyPiece(kTickPieces[sign][(shortest_notes > 0 ? kShortestTicks : 0) + ticks_left], end);
  return {begin, end};
}

}  // namespace quavix
