// Splitting a raw command line, as Windows hands it to a program, into its words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quavix {

// The words of `command_line`, the program name first. Words are separated by spaces and control
// characters (codes 1 to 32); double quotes group such characters into the word and are removed,
// and a quoted empty word ("") is skipped.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace quavix
