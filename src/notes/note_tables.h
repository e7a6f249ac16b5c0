// The vocabulary of note lengths. Every length is a whole number of ticks, 3840 to the whole note.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quavix {

// The operation of one command; the values are part of the command format.
enum class TOperation : std::uint8_t {
  opSet = 0,
  opAdd = 1,
  opSubtract = 2,
  opMultiply = 3,
  opDivide = 4,
};

// Indexed by TOperation. Setting has no symbol: a command without an operator sets the total.
inline constexpr std::array<std::string_view, 5> OperatorSymbols = {"", "+", "-", "*", "/"};

// Entry 7 is a real note, not an end mark: the empty name stands for the length 0.
inline constexpr std::array<std::string_view, 8> NoteNames = {"1",  "2",  "4",  "8",
                                                              "16", "32", "64", ""};
inline constexpr std::array<std::int32_t, 8> NoteTicks = {3840, 1920, 960, 480, 240, 120, 60, 0};

// A dot adds half the value (3/2), two dots add half and a quarter (7/4).
inline constexpr std::array<std::string_view, 3> DotSuffixes = {"", ".", ".."};
inline constexpr std::array<std::int32_t, 3> DotNumerators = {1, 3, 7};
inline constexpr std::array<std::int32_t, 3> DotDenominators = {1, 2, 4};

// A raw length is "i" and a tick count of at most a quarter note.
inline constexpr char RawTickPrefix = 'i';
inline constexpr std::int32_t MaxRawTicks = 960;

}  // namespace quavix
