// Whether the program checks the rules of its own data as it runs (the room around a text, the
// marks of the line reader): in debug builds and where the build asks for it with
// QUAVIX_CHECK_INVARIANTS (the sanitizer and fuzzer builds). Elsewhere the checks compile away.
#pragma once

namespace quavix {

#if defined(QUAVIX_CHECK_INVARIANTS) || !defined(NDEBUG)
inline constexpr bool kCheckInvariants = true;
#else
inline constexpr bool kCheckInvariants = false;
#endif

}  // namespace quavix
