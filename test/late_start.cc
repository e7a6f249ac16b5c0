// Loaded into the program through LD_PRELOAD, this makes its process start half a second late, as
// on a loaded or slow machine, to show that no test takes the program's silence for granted.
#include <time.h>

namespace {

[[gnu::constructor]] void StartLate() {
  timespec delay{0, 500'000'000};
  while (nanosleep(&delay, &delay) != 0) {
  }
}

}  // namespace
