// Nanoseconds per call of the two routines every command line goes through.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "length_buffer.h"
#include "notes/command_parser.h"
#include "notes/length_text.h"

namespace quavix {
namespace {

void BM_ParseCommand(benchmark::State& state, std::string_view text) {
  TOperation operation = TOperation::opSet;
  std::int32_t operand = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text);
    benchmark::DoNotOptimize(ParseCommand(text, operation, operand));
    benchmark::DoNotOptimize(operand);
  }
}
BENCHMARK_CAPTURE(BM_ParseCommand, note, std::string_view("4"));
BENCHMARK_CAPTURE(BM_ParseCommand, add_dotted, std::string_view("+8."));
BENCHMARK_CAPTURE(BM_ParseCommand, sub_double_dotted, std::string_view("-16.."));
BENCHMARK_CAPTURE(BM_ParseCommand, raw_ticks, std::string_view("+i30"));
BENCHMARK_CAPTURE(BM_ParseCommand, raw_ticks_hex, std::string_view("i$3C0"));
BENCHMARK_CAPTURE(BM_ParseCommand, multiply, std::string_view("*3"));
BENCHMARK_CAPTURE(BM_ParseCommand, divide_hex, std::string_view("/0x1f"));
BENCHMARK_CAPTURE(BM_ParseCommand, rejected, std::string_view("4x"));

// A shuffled mix of lines, as a real list of commands has them: here the branches of the parser
// cannot be learnt from the line before.
void BM_ParseCommandMix(benchmark::State& state) {
  static constexpr std::array<std::string_view, 16> kLines = {
      "+8.", "4",    "-16", "*2", "i$3C", "+2..", "/3", "x",
      "1",   "-i30", "+64", "8.", "32",   "*0x3", "-4", "16..",
  };
  TOperation operation = TOperation::opSet;
  std::int32_t operand = 0;
  std::uint32_t state_bits = 1;
  for (auto _ : state) {
    state_bits = state_bits * 1664525u + 1013904223u;  // an LCG picks the next line
    benchmark::DoNotOptimize(ParseCommand(kLines[state_bits >> 28], operation, operand));
    benchmark::DoNotOptimize(operand);
  }
}
BENCHMARK(BM_ParseCommandMix);

void BM_LengthText(benchmark::State& state, std::int32_t ticks) {
  test_support::LengthBuffer buffer;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ticks);
    benchmark::DoNotOptimize(LengthText(ticks, buffer.Room()));
  }
}
BENCHMARK_CAPTURE(BM_LengthText, zero, 0);
BENCHMARK_CAPTURE(BM_LengthText, quarter, 960);
BENCHMARK_CAPTURE(BM_LengthText, three_parts, 1680);
BENCHMARK_CAPTURE(BM_LengthText, with_ticks, 3990);
BENCHMARK_CAPTURE(BM_LengthText, every_note, 7679);
BENCHMARK_CAPTURE(BM_LengthText, largest, 2147483647);
BENCHMARK_CAPTURE(BM_LengthText, negative, -1680);

// Totals of 0 to 4 whole notes in random order, so that which notes occur is not predictable.
void BM_LengthTextMix(benchmark::State& state) {
  test_support::LengthBuffer buffer;
  std::uint32_t state_bits = 1;
  for (auto _ : state) {
    state_bits = state_bits * 1664525u + 1013904223u;
    benchmark::DoNotOptimize(
        LengthText(static_cast<std::int32_t>(state_bits >> 18), buffer.Room()));
  }
}
BENCHMARK(BM_LengthTextMix);

}  // namespace
}  // namespace quavix
