#include "notes/length_text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "notes/note_tables.h"

namespace quavix {
namespace {

constexpr auto kWholeNote = static_cast<std::uint32_t>(NoteTicks[0]);
constexpr auto kSixtyFourth = static_cast<std::uint32_t>(NoteTicks[6]);
constexpr std::uint32_t kPatterns = kWholeNote / kSixtyFourth;  // of the notes below a whole note
static_assert(kPatterns * kSixtyFourth == kWholeNote);

// Every note value is half the one before it, from the whole note down to the sixty-fourth.
static_assert([] {
  for (std::size_t k = 1; k < 7; ++k) {
    if (NoteTicks[k - 1] != 2 * NoteTicks[k]) return false;
  }
  return true;
}());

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

// The notes below a whole note, for each count of sixty-fourths (0 to 63): note k is the
// sixty-fourth times 2 to the power 6 - k, so the greedy sum holds it exactly when bit 6 - k of
// the count is set. Indexed by [negative][count], or [negative][kPatterns + count] after whole
// notes.
using NotePiece = Piece<32>;
constexpr auto kNotePieces = PieceTable<NotePiece, kPatterns>(
    [](NotePiece& piece, bool negative, bool wholes, std::uint32_t count) {
      for (std::size_t k = 1; k < 7; ++k) {
        if (((count >> (6 - k)) & 1u) == 0) continue;
        piece.Append(Separator(negative, wholes || piece.Length() > 0));
        piece.Append(NoteNames[k]);
      }
    });

// The 0 to 59 ticks left over, "i" and their digits, indexed by [negative][ticks], or
// [negative][kSixtyFourth + ticks] after notes. With nothing before and no tick left, the length
// is 0 and its text "0".
using TickPiece = Piece<8>;
constexpr auto kTickPieces = PieceTable<TickPiece, kSixtyFourth>(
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
static_assert(LongestPiece(kNotePieces) < sizeof(NotePiece));
static_assert(LongestPiece(kTickPieces) < sizeof(TickPiece));
static_assert(
    std::max_element(kWholePieces.begin(), kWholePieces.end(), [](const auto& a, const auto& b) {
      return a.Length() < b.Length();
    })->Length() < sizeof(WholePiece));

// The buffer has room for the whole notes ("-1*" and at most 6 digits) and both pieces, each
// copied whole.
constexpr std::size_t kWholesRoom = 3 + 6;
static_assert(NoteNames[0].size() == 1);
static_assert((std::uint32_t{1} << 31) / kWholeNote < 1'000'000);
static_assert(kWholesRoom + sizeof(NotePiece) <= kLengthTextRoom);
static_assert(1 + sizeof(WholePiece) <= kLengthTextRoom);
static_assert(kWholesRoom + LongestPiece(kNotePieces) + sizeof(TickPiece) <=
              LengthBuffer{}.size());

// Copies the piece whole to `out`, which has room for it, and returns the end of its text.
template <std::size_t Size>
char* CopyPiece(const Piece<Size>& piece, char* out) {
  std::memcpy(out, piece.bytes.data(), Size);
  return out + piece.Length();
}

}  // namespace

std::string_view LengthText(std::int32_t ticks, std::span<char, kLengthTextRoom> buffer) {
  const bool negative = ticks < 0;
  // The magnitude of the most negative total does not fit in 32 signed bits.
  const std::uint32_t magnitude =
      negative ? 0u - static_cast<std::uint32_t>(ticks) : static_cast<std::uint32_t>(ticks);
  char* const begin = buffer.data();
  begin[0] = '-';
  char* const start = begin + (negative ? 1 : 0);

  // A whole note is kPatterns sixty-fourths: one division gives the whole notes, the pattern of
  // the notes below one and the ticks left over.
  const std::uint32_t sixty_fourths = magnitude / kSixtyFourth;
  const std::uint32_t ticks_left = magnitude - sixty_fourths * kSixtyFourth;
  const std::uint32_t wholes = sixty_fourths / kPatterns;

  // Only whole notes can occur more than once: "1", or "1*" and their count. Counts of three
  // digits at most, which nearly every total has, are copied from a table in one go.
  char* end = nullptr;
  if (wholes < kTabledWholes) {
    end = CopyPiece(kWholePieces[wholes], start);
  } else {
    start[0] = NoteNames[0][0];
    start[1] = '*';
    end = std::to_chars(start + 2, begin + buffer.size(), wholes).ptr;
  }

  // Below a whole note each length is one of 64 note pieces and one of 60 tick pieces; together
  // the two tables hold the text of all 3840 remainders. Each goes in with one fixed-size copy.
  // The pieces after whole notes, and after notes, lie in the second half of their tables. Which
  // half is worked out without a branch, as whether a total has whole notes or notes is as good as
  // random from one command to the next: with nothing before the piece, the count (of
  // sixty-fourths, of ticks) is its index in the first half, and with something before, the count
  // is at least its index in the second half; so the smaller of the two indexes is the right one.
  const std::size_t sign = negative ? 1 : 0;
  end = CopyPiece(kNotePieces[sign][std::min(sixty_fourths, sixty_fourths % kPatterns + kPatterns)],
                  end);
  end = CopyPiece(kTickPieces[sign][std::min(magnitude, ticks_left + kSixtyFourth)], end);
  return {begin, end};
}

}  // namespace quavix
