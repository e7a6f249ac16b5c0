// How the program ends, one function for each cause: done, at a quit command or the end of input
// (status 0); by a request to end (Ctrl-C, SIGTERM, SIGHUP), by which the program is stopped, once
// the answers given so far are written out; or failed, with "quavix: <what>: <reason>" on standard
// error (status 1). Each writes out the output first, as far as its cause lets it. A broken rule
// of the program's own data ends it otherwise: InvariantBroken (notes/invariant_checks.h) aborts.
#pragma once

#include <cstdint>
#include <string_view>

namespace quavix {

// How a part of the program ended: done, or stopped by a request to end.
enum class Ran : std::uint8_t { kDone, kStopped };

// Writes out the output and ends the program with status 0; where a request to end stops that
// write, as EndByRequest.
[[noreturn]] void EndDone();

// Writes out the answers given so far within one deadline, as far as the stream takes them, and
// ends the program as the request to end asks: by its signal on POSIX.
[[noreturn]] void EndByRequest();

// EndDone for kDone, EndByRequest for kStopped.
[[noreturn]] void End(Ran ran);

// Writes out the answers given so far within one deadline, as far as the stream takes them,
// reports "quavix: <what>: <reason>" on standard error and ends the program with status 1.
[[noreturn]] void EndFailed(std::string_view what, std::string_view reason);

// EndFailed for the exception being handled, with its own text; called in a catch block.
[[noreturn]] void EndFailedByException();

// The handler of std::terminate, for an exception that no catch block meets, on any thread (the
// writer's): reports it as EndFailed does, without writing out the output that another thread may
// be writing, and ends the program with status 1.
[[noreturn]] void EndTerminated();

}  // namespace quavix
