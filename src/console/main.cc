// quavix: a calculator for musical note lengths, one command per line of standard input.
#include <new>
#include <string>

#include "console/command_loop.h"
#include "console/options.h"
#include "console/output_buffer.h"
#include "console/system_interface.h"

namespace {

// The program up to its end: an option answered, or the command loop run, and the output
// written.
quavix::Ran Run(const std::string& first_argument) {
  // An option is answered before any signal is set up.
  if (!quavix::HandleOptions(first_argument)) {
    quavix::MeetRequestsToEnd();
    if (quavix::RunCommandLoop() == quavix::Ran::kStopped) return quavix::Ran::kStopped;
  }
  return quavix::FinishOutput();
}

}  // namespace

// The one way out of the program: a request to end comes up as a value from wherever it stopped
// the program, and is met here.
int main(int argc, char** argv) {
  quavix::InitConsole();
  quavix::Ran ran = quavix::Ran::kDone;
  try {
    ran = Run(quavix::os::FirstArgument(argc, argv));
  } catch (const std::bad_alloc&) {
    quavix::Fatal("cannot allocate memory", "out of memory");
  }
  if (ran == quavix::Ran::kStopped) quavix::EndOnRequest();
  quavix::os::Exit(0);
}
