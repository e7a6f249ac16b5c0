// quavix: a calculator for musical note lengths, one command per line of standard input.
#include <exception>
#include <string>

#include "console/command_loop.h"
#include "console/options.h"
#include "console/output_buffer.h"
#include "console/program_end.h"
#include "console/system_interface.h"

namespace {

// The program up to its end: an option answered, or the command loop run.
quavix::Ran Run(const std::string& first_argument) {
  // An option is answered before any signal is set up.
  if (quavix::HandleOptions(first_argument)) return quavix::Ran::kDone;
  quavix::os::CatchRequestsToEnd();
  return quavix::RunCommandLoop();
}

}  // namespace

// The way out of the program: a request to end comes up as a value from wherever it stopped the
// program, and any exception as itself; the program ends here by its cause (program_end.h). An
// exception that no catch block meets, as on the writer's thread, ends it as a failure too.
int main(int argc, char** argv) {
  std::set_terminate(quavix::EndTerminated);
  quavix::InitConsole();
  try {
    quavix::End(Run(quavix::os::FirstArgument(argc, argv)));
  } catch (...) {
    quavix::EndFailedByException();
  }
}
