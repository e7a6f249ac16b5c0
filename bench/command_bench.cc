// Nanoseconds per call of the two routines every command line goes through.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "notes/command_parser.h"
#include "notes/length_text.h"

namespace quavix {
namespace {

void BM_ParseCommand(benchmark::State& state, std::string_view line) {
  TOperation operation = TOperation::opSet;
  std::int32_t operand = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(line);
    benchmark::DoNotOptimize(ParseCommand(line, operation, operand));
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

void BM_LengthText(benchmark::State& state, std::int32_t ticks) {
  TLengthBuffer buffer;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ticks);
    benchmark::DoNotOptimize(LengthText(ticks, buffer));
  }
}
BENCHMARK_CAPTURE(BM_LengthText, zero, 0);
BENCHMARK_CAPTURE(BM_LengthText, quarter, 960);
BENCHMARK_CAPTURE(BM_LengthText, three_parts, 1680);
BENCHMARK_CAPTURE(BM_LengthText, with_ticks, 3990);
BENCHMARK_CAPTURE(BM_LengthText, every_note, 7679);
BENCHMARK_CAPTURE(BM_LengthText, largest, 2147483647);
BENCHMARK_CAPTURE(BM_LengthText, negative, -1680);

}  // namespace
}  // namespace quavix
