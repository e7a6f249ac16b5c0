// A stand-in for the system layer under the console layer (console/system_interface.h), linked in
// place of quavix_system: standard input is served from a text in reads of given sizes, and
// every write of standard output is recorded. Every test and fuzzer that links the console layer
// links it: the unit tests (quavix_unit_tests), the tests of the line reader and the output
// buffer (quavix_console_tests, in both builds) and the fuzzers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quavix::fake_os {

// What the stand-in serves and records in one run.
struct System {
  bool console = false;    // whether standard output is a console
  std::string_view input;  // the input not read yet
  // The sizes of the reads, used in turn and again from the first; none means reads of one byte.
  // A read gives no more than its buffer holds nor than the input has left.
  std::vector<std::size_t> read_sizes;
  std::size_t next_read = 0;
  std::size_t last_read = 0;        // the bytes the last read gave
  std::size_t reads_at_end = 0;     // the reads that found no input left, each of which gave 0
  std::vector<std::string> writes;  // every write of standard output that wrote anything
};

// The system that the stand-in serves from now on; nullptr for none. A report on standard error or
// the end of the program by a failure aborts the process, as does any call with no system.
void Serve(System* system);

}  // namespace quavix::fake_os
