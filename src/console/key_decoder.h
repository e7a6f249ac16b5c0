// Keys from the bytes a terminal sends. Esc followed in the same read by `[` or `O` starts a key
// code; Esc followed by another byte in the same read is Alt and that key; Esc at the end of a read
// is the Esc key. A key code may go on in the next read. CR, LF and CR LF are each one Enter: a LF
// right after a CR is dropped, also when it comes in the next read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quavix {

struct Key {
  enum Kind : std::uint8_t {
    kNone,     // bytes taken, no key yet (or none left)
    kText,     // a character's bytes (`size` of them at the key's start, `code` the first byte)
    kQuoted,   // the byte after Ctrl-V, as it is (`code`)
    kControl,  // a control byte, 0 to 31 or 127 (`code`)
    kEscape,   // Esc at the end of a read
    kUp,
    kDown,
    kRight,
    kLeft,
    kHome,
    kEnd,
    kDelete,
    kUnbound,  // a key code that does nothing here (Insert, F-keys, Ctrl-arrows, ...)
  } kind = kNone;
  bool alt = false;
  char32_t code = 0;
  std::size_t start = 0;  // where the key's own bytes start in the read (kText)
  std::size_t size = 0;   // how many (kText)
};

struct KeyDecoder {
  enum State : std::uint8_t { kGround, kCsi, kSs3, kQuote } state = kGround;
  bool after_cr = false;   // the last key was a CR: a LF now is its line end
  bool alt = false;        // an Esc inside a key code still to finish
  bool odd = false;        // the key code has parameters that no key here has
  bool has_param = false;  // the key code's first parameter
  std::uint16_t param = 0;
};

// Whether the decoder is between keys, with nothing held.
inline bool Idle(const KeyDecoder& decoder) { return decoder.state == KeyDecoder::kGround; }

// The next key of `keys` from `at`, which it moves past the bytes taken. All of `keys` is what one
// read gave.
Key NextKey(KeyDecoder& decoder, std::string_view keys, std::size_t& at);

}  // namespace quavix
