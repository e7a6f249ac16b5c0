// The rooms that a text is written into in place, past its end too: a span of a size that the
// compiler knows, so that a room too small for a text does not build. The output buffer
// (console/output_buffer.h) gives the sizes of the storage it hands out for them.
#pragma once

#include <cstddef>
#include <span>

#include "notes/invariant_checks.h"

namespace quavix {

// `Size` writable bytes, whatever they hold. A room of more bytes gives one of fewer by
// `first<Size>()`, which checks the sizes as it builds.
template <std::size_t Size>
using TextRoom = std::span<char, Size>;

// LengthText writes a length text and the fixed-size blocks that it copies past its end into this
// many bytes (notes/length_text.h gives the longest text).
inline constexpr std::size_t kLengthTextRoom = 48;

// The `Size` bytes from `at` on in `storage`, which must hold them: where the invariants are
// checked, storage too small ends the program.
template <std::size_t Size>
TextRoom<Size> RoomIn(std::span<char> storage, std::size_t at) {
  if constexpr (kCheckInvariants) {
    if (at > storage.size() || storage.size() - at < Size) {
      InvariantBroken("a room for a text", "the storage is too small");
    }
  }
  return TextRoom<Size>(storage.data() + at, Size);
}

}  // namespace quavix
