// The storage that the length text writes past its end: a type that only code owning such storage
// can make, so that a bare buffer cannot stand in for it. The output buffer
// (console/output_buffer.h) gives the sizes of the storage it hands out for it.
#pragma once

#include <cstddef>
#include <span>

namespace quavix {

// Reports "quavix: <what>" on standard error and aborts: a maker was given too little storage.
[[noreturn]] void TextRoomBroken(const char* what);

// LengthText writes a length text and the fixed-size blocks that it copies past its end into this
// many bytes (notes/length_text.h gives the longest text).
inline constexpr std::size_t kLengthTextRoom = 48;

// The room for writing one length text in place: kLengthTextRoom writable bytes, whatever they
// hold. The caller's storage must be a span of a size that the compiler knows, so that a room too
// small for the text does not build.
class LengthRoom {
 public:
  template <std::size_t Size>
  static LengthRoom Within(std::span<char, Size> storage) {
    static_assert(Size != std::dynamic_extent && Size >= kLengthTextRoom,
                  "a length text needs kLengthTextRoom bytes of room");
    return LengthRoom(storage.data());
  }

  [[nodiscard]] std::span<char, kLengthTextRoom> Bytes() const {
    return std::span<char, kLengthTextRoom>(start, kLengthTextRoom);
  }

 private:
  explicit LengthRoom(char* first) : start(first) {}

  char* start;
};

}  // namespace quavix
