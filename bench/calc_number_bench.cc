/*
 * Times the calculator's number arithmetic, its formatting and its parsing, with inputs prepared
 * before each timed loop so that making them is not measured. A counter in each loop picks the
 * next input by masking its low bits, which requires every input array to have a power of two
 * entries. Results go through DoNotOptimize, since the compiler could otherwise drop a call whose
 * result is unused.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "calc/calc_number.h"
#include "calc/number_text.h"

namespace {

using calc::CalcNumber;

// A few operands of different sizes so that the work is not one fixed path.
std::array<CalcNumber, 4> Operands() {
  // Divide returns an optional, and dereferencing an empty one is undefined, so changed operands
  // must still give a result here.
  return {*calc::Divide(calc::FromInteger(2), calc::FromInteger(3)),
          *calc::Divide(calc::FromInteger(123456789), calc::FromInteger(1000)),
          calc::FromInteger(-987654321),
          *calc::Divide(calc::FromInteger(-1), calc::FromInteger(7))};
}

template <std::optional<CalcNumber> (*Operation)(CalcNumber, CalcNumber)>
void BM_Operation(benchmark::State& state) {
  const std::array<CalcNumber, 4> operands = Operands();
  std::size_t i = 0;
  for (auto _ : state) {
    const CalcNumber a = operands[i & 3];
    // The mask wraps the pair round: at i = 3, a is the fourth operand and b the first.
    const CalcNumber b = operands[(i + 1) & 3];
    benchmark::DoNotOptimize(Operation(a, b));
    ++i;
  }
}
BENCHMARK(BM_Operation<calc::Add>)->Name("Add");
BENCHMARK(BM_Operation<calc::Subtract>)->Name("Subtract");
BENCHMARK(BM_Operation<calc::Multiply>)->Name("Multiply");
BENCHMARK(BM_Operation<calc::Divide>)->Name("Divide");

void BM_FormatFixed(benchmark::State& state) {
  const std::array<CalcNumber, 4> operands = Operands();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(calc::FormatFixed(operands[i & 3], 15, 2, 15));
    ++i;
  }
}
BENCHMARK(BM_FormatFixed);

void BM_FormatFixedExtremes(benchmark::State& state) {
  const std::array<CalcNumber, 2> values = {calc::kLargestCalcNumber, calc::kSmallestCalcNumber};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(calc::FormatFixed(values[i & 1], 14, 9, calc::kNoCapacityLimit));
    ++i;
  }
}
BENCHMARK(BM_FormatFixedExtremes);

void BM_ParseNumber(benchmark::State& state) {
  constexpr std::array<std::string_view, 4> kTexts = {"12", "  -1234.56789", "0.000000001",
                                                      "99999999999999"};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(calc::ParseNumber(kTexts[i & 3]));
    ++i;
  }
}
BENCHMARK(BM_ParseNumber);

}  // namespace
