/*
 * Prints the given message on standard error, then aborts the program.
 */
#include "notes/text_rooms.h"

#include <cstdio>
#include <cstdlib>

namespace quavix {

void TextRoomBroken(const char* what) {
  (void)std::fprintf(stderr, "quavix: %s\n", what);
  std::abort();
}

}  // namespace quavix
