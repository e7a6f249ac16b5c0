// Long runs of one byte, written into a fuzzer's input in two bytes, so that the fuzzers reach
// lines far longer than their inputs: blanks, zeros, carriage returns, NUL bytes or text of many
// KiB, wherever a line may hold them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quavix::test_support {

// The byte that starts a run. The byte after it gives the run's byte (its low 3 bits) and length
// (its top 5 bits: 1 to 32 KiB).
inline constexpr char kRunMark = '\x1d';
inline constexpr std::array<char, 8> kRunBytes = {' ', '\t', '0', '\r', '\0', 'x', ' ', '0'};

// Whether a fuzzer reads run marks, as those built with QUAVIX_FUZZ_LONG_RUNS do; the others take
// their input as it is, and run far faster.
#ifdef QUAVIX_FUZZ_LONG_RUNS
inline constexpr bool kLongRuns = true;
#else
inline constexpr bool kLongRuns = false;
#endif

// The bytes with every run mark and the byte after it replaced by their run, as long as the result
// stays within `most` bytes; a mark past that, or last, stays as it is.
inline std::string WithLongRuns(std::string_view bytes, std::size_t most = std::size_t{128} << 10) {
  std::string expanded;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == kRunMark && i + 1 < bytes.size()) {
      const auto spec = static_cast<unsigned char>(bytes[i + 1]);
      const std::size_t length = ((std::size_t{spec} >> 3) + 1) * 1024;
      if (expanded.size() + length <= most) {
        expanded.append(length, kRunBytes[spec & 7]);
        ++i;
        continue;
      }
    }
    expanded += bytes[i];
  }
  return expanded;
}

}  // namespace quavix::test_support
