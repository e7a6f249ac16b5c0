#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quavix {
namespace {

// The keys of some reads, one word each: the kind, "A-" before it for Alt.
std::string Decode(const std::vector<std::string>& reads) {
  KeyDecoder decoder;
  std::string keys;
  for (const std::string& read : reads) {
    std::size_t at = 0;
    while (at < read.size()) {
      const Key key = NextKey(decoder, read, at);
      if (key.kind == Key::kNone) continue;
      if (!keys.empty()) keys += ' ';
      if (key.alt) keys += "A-";
      switch (key.kind) {
        case Key::kText:
          keys += read.substr(key.start, key.size);
          break;
        case Key::kQuoted:
          keys += "Q" + std::to_string(key.code);
          break;
        case Key::kControl:
          keys += "C" + std::to_string(key.code);
          break;
        case Key::kEscape:
          keys += "Esc";
          break;
        case Key::kUp:
          keys += "Up";
          break;
        case Key::kDown:
          keys += "Down";
          break;
        case Key::kRight:
          keys += "Right";
          break;
        case Key::kLeft:
          keys += "Left";
          break;
        case Key::kHome:
          keys += "Home";
          break;
        case Key::kEnd:
          keys += "End";
          break;
        case Key::kDelete:
          keys += "Del";
          break;
        case Key::kUnbound:
          keys += "Unbound";
          break;
        case Key::kNone:
          break;
      }
    }
  }
  return keys;
}

TEST(KeyDecoder, KeysAsSentTogetherOrApart) {
  const struct {
    std::vector<std::string> reads;
    std::string keys;
  } cases[] = {
      {{"ab\xc3\xa9"}, "a b \xc3\xa9"},
      {{"\xc3", "\xa9"}, "\xc3 \xa9"},  // split: two bytes, which the line joins again
      {{"\x1b[A\x1b[B\x1b[C\x1b[D"}, "Up Down Right Left"},
      {{"\x1bOA\x1bOH\x1bOF"}, "Up Home End"},
      {{"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1b[3~"}, "Home End Home End Home End Del"},
      {{"\x1b[2~\x1b[5~\x1b[1;5C\x1b[15~\x1bOP\x1b[?1A"},
       "Unbound Unbound Unbound Unbound Unbound Unbound"},
      {{"\x1b", "[A"}, "Esc [ A"},  // Esc at the end of a read is the Esc key
      {{"\x1b[", "A"}, "Up"},       // a key code goes on in the next read
      {{"\x1b[1", ";5", "D"}, "Unbound"},
      {{"\x1b"
        "b"},
       "A-b"},
      {{"\x1b"
        "\x7f"},
       "A-C127"},
      {{"\x1b\x1b[A"}, "A-Up"},
      {{"\x1b\x1b"}, "A-Esc"},
      {{"\x1b"
        "\xc3\xa9"},
       "A-\xc3\xa9"},
      {{"\x1b[\x01x"}, "Unbound C1 x"},  // broken off by a control byte
      {{"\r\nx\n"}, "C13 x C10"},        // CR LF is one Enter
      {{"\r", "\n\n"}, "C13 C10"},       // also across reads
      {{"\r\r\n"}, "C13 C13"},
      {{"\x16\x03\x16", "\r\n"}, "Q3 Q13 C10"},
      {{std::string("\0\x7f", 2)}, "C0 C127"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.reads), c.keys) << ::testing::PrintToString(c.reads);
  }
}

}  // namespace
}  // namespace quavix
