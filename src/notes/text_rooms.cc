#include "notes/text_rooms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quavix {

void TextRoomBroken(const char* what) {
  (void)std::fprintf(stderr, "quavix: %s\n", what);
  std::abort();
}

PaddedText CopyPadded(std::string_view text, std::vector<char>& storage, char filler) {
  // A fresh vector gets exactly this many bytes, so that a sanitizer sees any read past them.
  storage.assign(text.size() + kCommandPadding, filler);
  std::copy(text.begin(), text.end(), storage.begin());
  return PaddedText::Within(std::string_view(storage.data(), text.size()), storage);
}

}  // namespace quavix
