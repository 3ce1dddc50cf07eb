// The key-script parser takes arbitrary text from the command line: it either
// gives steps or an error that points inside the text, and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const sim::ParsedScript parsed = sim::ParseKeyScript(text);
  if (parsed.ok) {
    // Each step comes from at least one byte of the text.
    if (parsed.steps.size() > size) std::abort();
  } else {
    if (parsed.error.offset >= size || parsed.error.message.empty() || !parsed.steps.empty()) {
      std::abort();
    }
  }
  return 0;
}
