#include "console/program_end.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "console/output_buffer.h"
#include "console/system_interface.h"
#include "notes/invariant_checks.h"

namespace quavix {
namespace {

// Writes "quavix: <what>: <reason>" and the line break to standard error in one write. The report
// is put together without the heap, which may be what failed; a longer one is cut.
void Report(std::string_view what, std::string_view reason) {
  std::array<char, 1024> report{};
  std::size_t size = 0;
  const std::size_t text_room = report.size() - os::kLineBreak.size();
  for (const std::string_view part :
       {std::string_view("quavix: "), what, std::string_view(": "), reason}) {
    const std::size_t n = std::min(part.size(), text_room - size);
    std::copy_n(part.begin(), n, report.begin() + static_cast<std::ptrdiff_t>(size));
    size += n;
  }
  std::copy(os::kLineBreak.begin(), os::kLineBreak.end(),
            report.begin() + static_cast<std::ptrdiff_t>(size));
  size += os::kLineBreak.size();
  os::WriteStderr(std::string_view(report.data(), size));
}

// What failed and why, for the exception being handled.
struct Reported {
  std::string_view what;
  std::string_view reason;
};

Reported ReportOfException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return {"cannot allocate memory", "out of memory"};
  } catch (const std::exception& exception) {
    return {"unexpected failure", exception.what()};
  } catch (...) {
    return {"unexpected failure", "an exception of unknown type"};
  }
}

}  // namespace

void EndDone() {
  if (FinishOutput() == Ran::kStopped) EndByRequest();
  os::Exit(0);
}

void EndByRequest() {
  const os::Status status = WriteOutInTime();
  if (status.kind == os::Status::kFailed) {
    Report("cannot write standard output", os::ReasonText(status.error));
  }
  os::ExitByRequest();
}

void End(Ran ran) {
  if (ran == Ran::kStopped) EndByRequest();
  EndDone();
}

void EndFailed(std::string_view what, std::string_view reason) {
  // The answers before the failure stay written, as far as the stream takes them in time; a
  // failure of that write is this failure's, and is not reported on its own.
  static_cast<void>(WriteOutInTime());
  Report(what, reason);
  os::Exit(1);
}

void EndFailedByException() {
  const Reported report = ReportOfException();
  EndFailed(report.what, report.reason);
}

void EndTerminated() {
  const Reported report = std::current_exception() != nullptr
                              ? ReportOfException()
                              : Reported{"unexpected failure", "std::terminate called"};
  Report(report.what, report.reason);
  os::Exit(1);
}

void InvariantBroken(std::string_view what, std::string_view reason) {
  Report(what, reason);
  std::abort();
}

}  // namespace quavix
