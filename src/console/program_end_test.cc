#include "console/program_end.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "fake_system.h"
#include "notes/invariant_checks.h"

namespace quavix {
namespace {

struct Thrown {
  const char* name;
  std::function<void()> raise;
  const char* report;  // on standard error, as a pattern
};

// Whatever the program throws ends it as a failure that says what it was, never in
// std::terminate: out of memory as such, any other exception by its own text.
TEST(EndFailedByException, ReportsEachExceptionByItsOwnText) {
  const Thrown cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); },
       "^quavix: cannot allocate memory: out of memory\n"},
      {"a standard exception", [] { throw std::length_error("a line past its limit"); },
       "^quavix: unexpected failure: a line past its limit\n"},
      {"a system error",
       [] {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                 "mutex");
       },
       "^quavix: unexpected failure: mutex: "},
      {"no standard exception", [] { throw 7; },
       "^quavix: unexpected failure: an exception of unknown type\n"},
  };
  for (const Thrown& c : cases) {
    EXPECT_DEATH(
        {
          fake_os::System system;
          fake_os::Serve(&system);
          try {
            c.raise();
          } catch (...) {
            EndFailedByException();
          }
        },
        c.report)
        << c.name;
  }
}

// An exception that no catch block meets, as one on another thread, ends the program as a failure
// by its own text, not by std::terminate's own report.
TEST(EndTerminated, ReportsTheExceptionThatNothingCaught) {
  EXPECT_DEATH(
      {
        fake_os::System system;
        fake_os::Serve(&system);
        std::set_terminate(EndTerminated);
        std::thread([] { throw std::runtime_error("thrown on another thread"); }).join();
      },
      "^quavix: unexpected failure: thrown on another thread\n");
}

// A broken rule is reported as what and why, and aborts.
TEST(InvariantBroken, ReportsWhatAndWhy) {
  EXPECT_DEATH(InvariantBroken("line input", "the marks are off"),
               "^quavix: line input: the marks are off\n");
}

}  // namespace
}  // namespace quavix
