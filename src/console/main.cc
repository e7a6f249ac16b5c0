// quavix: a calculator for musical note lengths, one command per line of standard input.
#include <new>

#include "console/command_loop.h"
#include "console/options.h"
#include "console/output_buffer.h"
#include "console/system_interface.h"

int main(int argc, char** argv) {
  quavix::InitConsole();
  try {
    // An option is answered before any signal is set up.
    if (!quavix::HandleOptions(quavix::os::FirstArgument(argc, argv))) {
      quavix::MeetRequestsToEnd();
      quavix::RunCommandLoop();
    }
  } catch (const std::bad_alloc&) {
    quavix::Fatal("cannot allocate memory", "out of memory");
  }
  quavix::FinishOutput();
  quavix::os::Exit(0);
}
