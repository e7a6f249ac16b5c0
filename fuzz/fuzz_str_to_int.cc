// StrToInt on arbitrary text, against the plain reading in simple_int.h; the decimal text of a
// value read back.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "notes/int_text.h"
#include "simple_int.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "fuzz_str_to_int: %s for \"", what);
  // Goes byte by byte because the text may hold NUL bytes, at which "%s" would stop; quotes and
  // backslashes are escaped too, so a NUL shows as \x00 and cannot be mistaken for typed
  // characters.
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 32 && byte < 127 && ch != '"' && ch != '\\') {
      std::fputc(ch, stderr);
    } else {
      std::fprintf(stderr, "\\x%02x", byte);
    }
  }
  std::fprintf(stderr, "\"\n");
  std::abort();
}

std::string Show(std::optional<std::int32_t> value) {
  return value ? std::to_string(*value) : std::string("nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::optional<std::int32_t> got = quavix::StrToInt(text);
  const std::optional<std::int32_t> want = quavix::fuzz::SimpleStrToInt(text);
  if (got != want) {
    const std::string what = "StrToInt gives " + Show(got) + ", expected " + Show(want);
    Fail(what.c_str(), text);
  }

  // The first four bytes as a value: its decimal text, and that text read back.
  if (size >= 4) {
    std::int32_t value = 0;
    std::memcpy(&value, data, sizeof value);
    const std::string written = std::to_string(value);
    if (quavix::StrToInt(written) != value)
      Fail("the decimal text of a value does not read back", written);
  }
  return 0;
}
