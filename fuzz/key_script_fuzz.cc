// The key-script parser takes arbitrary text from the command line: it either
// gives steps or an error that points inside the text, and never crashes.
// What it reads, written back in the notation (as a recording writes it),
// reads back as the same steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sim/key_script.h"
#include "sim/key_script_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const sim::ParsedScript parsed = sim::ParseKeyScript(text);
  if (parsed.ok) {
    // Each step comes from at least one byte of the text.
    if (parsed.steps.size() > size) std::abort();
    std::string written;
    for (const sim::ScriptStep& step : parsed.steps) {
      written += step.is_wait() ? sim::PauseText(step.wait_ms()) : sim::EventText(step.event());
    }
    const sim::ParsedScript again = sim::ParseKeyScript(written);
    if (!again.ok || again.steps.size() != parsed.steps.size()) std::abort();
    for (size_t i = 0; i < parsed.steps.size(); ++i) {
      const sim::ScriptStep& a = parsed.steps[i];
      const sim::ScriptStep& b = again.steps[i];
      if (a.is_wait() != b.is_wait() || a.wait_ms() != b.wait_ms()) std::abort();
      const auto x = a.event();
      const auto y = b.event();
      if (x.kind != y.kind || x.key_word != y.key_word || x.dx != y.dx || x.dy != y.dy ||
          x.button != y.button) {
        std::abort();
      }
    }
  } else {
    if (parsed.error.offset >= size || parsed.error.message.empty() || !parsed.steps.empty()) {
      std::abort();
    }
  }
  return 0;
}
