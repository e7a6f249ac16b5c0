// The first-argument options, which write a fixed text instead of starting the command loop.
#pragma once

#include <array>
#include <string_view>

namespace quavix {

inline constexpr std::array<std::string_view, 4> HelpOptions = {"--help", "-h", "/h", "/?"};
extern const std::array<std::string_view, 3> HelpText;
inline constexpr std::string_view GreetingOption = "--hey";
inline constexpr std::string_view GreetingText = "Hi, Zandrel !";

// True when the text is one of the help options, compared exactly.
bool IsHelpOption(std::string_view text);

// Writes the help text, one line per entry.
void PrintHelp();

// Writes the help text or the greeting when the first argument asks for it; returns whether it
// did, in which case the program ends without starting the command loop.
bool HandleOptions(std::string_view first_argument);

}  // namespace quavix
