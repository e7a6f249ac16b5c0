// Whether the program checks the rules of its own data as it runs (the room for an output line,
// the marks of the line reader): where the build asks for it with QUAVIX_CHECK_INVARIANTS (the
// Debug, sanitizer and fuzzer builds). Elsewhere the checks compile away, with NDEBUG or without.
#pragma once

#include <string_view>

namespace quavix {

#if defined(QUAVIX_CHECK_INVARIANTS)
inline constexpr bool kCheckInvariants = true;
#else
inline constexpr bool kCheckInvariants = false;
#endif

// The one report of a broken rule: "quavix: <what>: <reason>" on standard error, then the program
// aborts. The console layer defines it (console/program_end.cc), as the arithmetic does no I/O.
[[noreturn]] void InvariantBroken(std::string_view what, std::string_view reason);

}  // namespace quavix
