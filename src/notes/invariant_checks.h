// Whether the program checks the rules of its own data as it runs (the room for an output line,
// the marks of the line reader): where the build asks for it with QUAVIX_CHECK_INVARIANTS (the
// Debug, sanitizer and fuzzer builds). Elsewhere the checks compile away, with NDEBUG or without.
#pragma once

namespace quavix {

#if defined(QUAVIX_CHECK_INVARIANTS)
inline constexpr bool kCheckInvariants = true;
#else
inline constexpr bool kCheckInvariants = false;
#endif

}  // namespace quavix
