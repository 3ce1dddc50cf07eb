// The key decoder takes whatever bytes the terminal sends: fed in arbitrary
// pieces at arbitrary times it always makes progress, never stalls with
// bytes left once the Esc delay has passed, and never crashes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "term/input/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool utf8 = (data[0] & 1) != 0;
  term::KeyDecoder decoder(utf8, 50'000);
  uint64_t now_us = 0;
  size_t i = 1;
  size_t events = 0;
  while (i < size) {
    // Each piece: a control byte (length, and whether the Esc delay passes
    // before the next piece), then up to 15 bytes.
    const uint8_t control = data[i++];
    const size_t n = std::min<size_t>(control % 16, size - i);
    decoder.Feed(std::span<const uint8_t>(data + i, n), now_us);
    i += n;
    now_us += (control & 0x80) ? 60'000 : 1'000;
    while (decoder.Next(now_us)) ++events;
  }
  while (decoder.Next(now_us + 1'000'000)) ++events;
  if (!decoder.empty()) std::abort();
  if (events > size) std::abort();  // every event comes from at least one byte
  return 0;
}
