/*
 * Answers a first argument that asks for the help or the greeting with fixed lines sent through
 * WriteLine, and tells the caller whether it did, which decides if the command loop starts.
 */
#include "console/options.h"

#include <algorithm>

#include "console/output_buffer.h"
#include "console/version.h"

namespace quavix {

const std::array<std::string_view, 3> HelpText = {
    "quavix.exe " QUAVIX_VERSION,
    "by the quavix authors",
    "Usage: Read the \"ReadMe.txt\".",
};

bool IsHelpOption(std::string_view text) {
  return std::find(HelpOptions.begin(), HelpOptions.end(), text) != HelpOptions.end();
}

void PrintHelp() {
  // No request to end is met yet: the output is not stopped.
  for (const std::string_view line : HelpText) static_cast<void>(WriteLine(line));
}

bool HandleOptions(std::string_view first_argument) {
  if (IsHelpOption(first_argument)) {
    PrintHelp();
    return true;
  }
  if (first_argument == GreetingOption) {
    static_cast<void>(WriteLine(GreetingText));
    return true;
  }
  // Any other text lands here, the empty one for no argument included.
  return false;
}

}  // namespace quavix
