// FormatFixed and ParseNumber on arbitrary input: the formatted text never
// passes its capacity and a full display is always exactly 15 characters;
// parsing any text gives a value, and any text of up to 15 characters one
// that formats without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calc/calc_number.h"
#include "calc/number_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= 9) {
    calc::CalcNumber value;
    for (size_t i = 0; i < 6; ++i) value.bytes[i] = data[i];
    const size_t width = data[6] % 40;
    const int decimals = data[7] % 10;
    const size_t capacity = 1 + data[8] % calc::kNoCapacityLimit;
    const calc::NumberText text = calc::FormatFixed(value, width, decimals, capacity);
    if (text.length > capacity) std::abort();
    if (calc::FormatFixed(value, 15, decimals, 15).length != 15) std::abort();
  }
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const calc::CalcNumber parsed = calc::ParseNumber(text);
  if (calc::IsZero(parsed) && parsed != calc::CalcNumber{}) std::abort();  // zero is all zero bytes
  if (size <= 15 && calc::FormatFixed(parsed, 15, 2, 15).length != 15) std::abort();
  return 0;
}
