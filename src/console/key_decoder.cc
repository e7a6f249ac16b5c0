/*
 * Turns the bytes of terminal reads into keys, at most one per NextKey call. KeyDecoder holds what
 * must last from one call or read to the next: a key code begun, a quote awaiting its byte, a CR
 * just seen. NextKey starts key codes and hands them to GoOn, which gathers the parameter until a
 * final byte, lets CsiKey choose the key and has Finish reset the decoder. The caller repeats the
 * call until the read is used up and skips kNone.
 */
#include "console/key_decoder.h"

namespace quavix {
namespace {

constexpr char kEsc = '\x1b';
constexpr std::uint16_t kMaxParam = 9999;

unsigned char ByteAt(std::string_view keys, std::size_t at) {
  return static_cast<unsigned char>(keys[at]);
}

// The length of the UTF-8 character at `at` when it is whole within `keys`, or 1.
std::size_t TextLength(std::string_view keys, std::size_t at) {
  const unsigned char lead = ByteAt(keys, at);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  // A character cut off by the end of the read comes as single bytes, each a kText key of size 1.
  if (at + length > keys.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((ByteAt(keys, at + i) & 0xC0) != 0x80) return 1;
  }
  return length;
}

Key Finish(KeyDecoder& decoder, Key::Kind kind) {
  Key key;
  key.kind = kind;
  key.alt = decoder.alt;
  decoder = KeyDecoder{};
  return key;
}

Key::Kind CsiKey(const KeyDecoder& decoder, unsigned char final) {
  if (decoder.odd) return Key::kUnbound;
  if (final == '~') {
    switch (decoder.param) {
      case 1:
      case 7:
        return Key::kHome;
      case 4:
      case 8:
        return Key::kEnd;
      case 3:
        return Key::kDelete;
      default:
        return Key::kUnbound;
    }
  }
  // Esc [ A and Esc [ 1 A are both Up; Esc [ 2 A is no key here.
  if (decoder.has_param && decoder.param != 1) return Key::kUnbound;
  switch (final) {
    case 'A':
      return Key::kUp;
    case 'B':
      return Key::kDown;
    case 'C':
      return Key::kRight;
    case 'D':
      return Key::kLeft;
    case 'H':
      return Key::kHome;
    case 'F':
      return Key::kEnd;
    default:
      return Key::kUnbound;
  }
}

// The bytes of a key code after its introducer.
Key GoOn(KeyDecoder& decoder, std::string_view keys, std::size_t& at) {
  while (at < keys.size()) {
    const unsigned char byte = ByteAt(keys, at);
    // The byte is not taken: the decoder is reset, and the next call reads it as a key of its own,
    // as in Esc [ 0x01, which gives kUnbound and then control 1.
    if (byte < 0x20 || byte > 0x7E) return Finish(decoder, Key::kUnbound);  // broken off
    ++at;
    if (decoder.state == KeyDecoder::kSs3) {
      decoder.has_param = false;
      return Finish(decoder, byte >= 0x40 ? CsiKey(decoder, byte) : Key::kUnbound);
    }
    if (byte >= 0x40) return Finish(decoder, CsiKey(decoder, byte));
    if (byte >= '0' && byte <= '9') {
      decoder.has_param = true;
      // From 1000 on, one more digit gives 9999 rather than overflow 16 bits: 999 and 9 make 9999,
      // 1234 and 5 make 9999 too.
      decoder.param = static_cast<std::uint16_t>(
          decoder.param > kMaxParam / 10 ? kMaxParam : decoder.param * 10 + (byte - '0'));
    } else {
      decoder.odd = true;  // a second parameter, a private marker or an intermediate byte
    }
  }
  return Key{};
}

}  // namespace

Key NextKey(KeyDecoder& decoder, std::string_view keys, std::size_t& at) {
  if (at >= keys.size()) return Key{};
  if (decoder.state == KeyDecoder::kCsi || decoder.state == KeyDecoder::kSs3) {
    return GoOn(decoder, keys, at);
  }
  const bool after_cr = decoder.after_cr;
  decoder.after_cr = false;
  Key key;
  if (decoder.state == KeyDecoder::kQuote) {
    decoder.state = KeyDecoder::kGround;
    key.kind = Key::kQuoted;
    key.code = ByteAt(keys, at++);
    return key;
  }
  // Esc followed by more in this read: Alt and what follows.
  while (ByteAt(keys, at) == kEsc && at + 1 < keys.size()) {
    const unsigned char next = ByteAt(keys, at + 1);
    if (next == '[' || next == 'O') {
      decoder.state = next == '[' ? KeyDecoder::kCsi : KeyDecoder::kSs3;
      decoder.alt = key.alt;
      at += 2;
      return GoOn(decoder, keys, at);
    }
    // In Esc Esc [ A the first Esc sets this and the second starts the key code, which gives
    // Alt-Up.
    key.alt = true;
    ++at;
  }
  const unsigned char byte = ByteAt(keys, at);
  key.start = at;
  key.code = byte;
  if (byte == kEsc) {
    ++at;
    key.kind = Key::kEscape;
    return key;
  }
  if (byte == '\n' && after_cr && !key.alt) {
    ++at;
    return Key{};
  }
  if (byte == 0x16 && !key.alt) {
    ++at;
    decoder.state = KeyDecoder::kQuote;
    return Key{};
  }
  if (byte < 0x20 || byte == 0x7F) {
    ++at;
    key.kind = Key::kControl;
    decoder.after_cr = byte == '\r' && !key.alt;
    return key;
  }
  key.kind = Key::kText;
  key.size = TextLength(keys, at);
  at += key.size;
  return key;
}

}  // namespace quavix
