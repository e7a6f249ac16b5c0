// quavix: a calculator for musical note lengths, one command per line of standard input.
#include <new>

#include "console/console.h"
#include "console/front_end.h"
#include "console/options.h"
#include "console/os_console.h"

int main(int argc, char** argv) {
  quavix::InitConsole();
  try {
    if (!quavix::HandleOptions(quavix::os::FirstArgument(argc, argv))) quavix::RunCommandLoop();
  } catch (const std::bad_alloc&) {
    quavix::Fatal("cannot allocate memory", "out of memory");
  }
  quavix::FinishOutput();
  quavix::os::Exit(0);
}
