// The storage around a text that the parser reads past and the length text writes past: types that
// only code owning such storage can make, so that a bare string or buffer cannot stand in for it.
// The line reader (console/line_reader.h) and the output buffer (console/output_buffer.h) give the
// sizes of the storage they hand out for them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "notes/invariant_checks.h"

namespace quavix {

// Reports "quavix: <what>" on standard error and aborts: a maker was given too little storage.
[[noreturn]] void TextRoomBroken(const char* what);

// ParseCommand reads the number of a command as one word of 4 bytes, so it may read up to this many
// bytes past the end of its text.
inline constexpr std::size_t kCommandPadding = 4;

// A text followed by at least kCommandPadding readable bytes, whatever they hold.
class PaddedText {
 public:
  // The empty text, followed by padding of its own.
  PaddedText() : view(kNoText.data(), 0) {}

  // The text, which must lie in `storage` with at least kCommandPadding bytes of it after its end.
  // Only the owner of the storage knows that it does: the line reader, RemoveBlanks, CopyPadded.
  static PaddedText Within(std::string_view text, std::span<const char> storage) {
    if constexpr (kCheckInvariants) {
      const char* const begin = storage.data();
      const char* const end = begin + storage.size();
      const std::less<> before;
      if (before(text.data(), begin) || before(end, text.data()) ||
          static_cast<std::size_t>(end - text.data()) < text.size() + kCommandPadding) {
        TextRoomBroken("a padded text: the storage has no padding past the text");
      }
    }
    return PaddedText(text);
  }

  [[nodiscard]] std::string_view Text() const { return view; }

 private:
  static constexpr std::array<char, kCommandPadding> kNoText{};

  explicit PaddedText(std::string_view text) : view(text) {}

  std::string_view view;
};

// A copy of the text in `storage`, which it replaces, with kCommandPadding bytes of `filler` past
// it and no byte more: for tests and tools that parse a text of their own. Valid as long as the
// storage is not changed.
PaddedText CopyPadded(std::string_view text, std::vector<char>& storage, char filler = '\0');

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
