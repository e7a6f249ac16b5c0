// A room of its own for one length text, for the tests, fuzzers and benchmark that call LengthText
// with no output buffer to write it in.
#pragma once

#include <array>

#include "notes/text_rooms.h"

namespace quavix::test_support {

class LengthBuffer {
 public:
  TextRoom<kLengthTextRoom> Room() { return bytes; }

 private:
  std::array<char, kLengthTextRoom> bytes;
};

}  // namespace quavix::test_support
