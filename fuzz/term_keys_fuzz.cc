// The terminal key decoder on arbitrary bytes from the terminal, in UTF-8 and
// in single-byte locales with and without a map: each step uses what it says
// it used and makes progress, a step decided early is the step decided once
// no more bytes will come, a mouse report names a cell on or past the top
// left (never before it), nothing is left at the end, and how the bytes were
// split into reads changes none of the events (key_decoder_fuzz.cc varies
// the timing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "term/input/keys.h"

namespace {

// Far enough past the last byte for any waiting Esc to be decided.
constexpr uint64_t kLater = 10'000'000;

std::vector<term::TermEvent> Drain(term::KeyDecoder& decoder, uint64_t now_us) {
  std::vector<term::TermEvent> events;
  for (size_t guard = 0; guard < 1'000'000; ++guard) {
    const std::optional<term::TermEvent> e = decoder.Next(now_us);
    if (!e) return events;
    events.push_back(*e);
  }
  std::abort();  // Next never runs dry
}

void CheckSteps(std::span<const uint8_t> bytes, const term::DecodeOptions& options) {
  size_t at = 0;
  while (at < bytes.size()) {
    const std::span<const uint8_t> rest = bytes.subspan(at);
    term::DecodeOptions open_options = options;
    open_options.final = false;
    term::DecodeOptions final_options = options;
    final_options.final = true;
    const term::DecodeStep open = term::DecodeFirst(rest, open_options);
    if (open.consumed > rest.size()) std::abort();
    if (open.status != term::DecodeStatus::kNeedMore && open.consumed == 0) std::abort();
    const term::DecodeStep final = term::DecodeFirst(rest, final_options);
    // With no more bytes to come every sequence is decided.
    if (final.status == term::DecodeStatus::kNeedMore) std::abort();
    if (final.consumed == 0 || final.consumed > rest.size()) std::abort();
    // A step decided without the final flag is the same step with it.
    if (open.status != term::DecodeStatus::kNeedMore &&
        (open.status != final.status || open.consumed != final.consumed ||
         !(open.event == final.event))) {
      std::abort();
    }
    if (final.status == term::DecodeStatus::kEvent &&
        final.event.kind == term::TermEventKind::kMouse &&
        (final.event.col < 0 || final.event.row < 0)) {
      std::abort();
    }
    at += final.consumed;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // UTF-8, a single-byte locale of unknown kind, or one with a map in which
  // some characters have no code page 437 counterpart.
  const int mode = data[0] % 3;
  const uint8_t split_seed = data[1];
  const std::span<const uint8_t> bytes(data + 2, size - 2);
  term::HighByteMap map{};
  for (size_t i = 0; i < map.size(); ++i) {
    map[i] = i % 5 == 0 ? 0 : static_cast<uint8_t>(0x80 + (i * 37 + split_seed) % 128);
  }
  term::DecodeOptions options;
  options.utf8 = mode == 0;
  options.high_bytes = mode == 2 ? &map : nullptr;
  CheckSteps(bytes, options);

  auto decoder = [&] { return mode == 2 ? term::KeyDecoder(map) : term::KeyDecoder(mode == 0); };
  // All the bytes in one read, then the same bytes in reads of 1 to 8 bytes,
  // all at the same moment: the same events.
  term::KeyDecoder whole = decoder();
  whole.Feed(bytes, 0);
  std::vector<term::TermEvent> expected = Drain(whole, 0);
  for (const term::TermEvent& e : Drain(whole, kLater)) expected.push_back(e);
  if (!whole.empty() || whole.DeadlineUs()) std::abort();

  term::KeyDecoder pieces = decoder();
  std::vector<term::TermEvent> got;
  size_t at = 0;
  for (unsigned n = split_seed; at < bytes.size(); n = n * 73 + 41) {
    const size_t length = std::min<size_t>(1 + n % 8, bytes.size() - at);
    pieces.Feed(bytes.subspan(at, length), 0);
    at += length;
    for (const term::TermEvent& e : Drain(pieces, 0)) got.push_back(e);
  }
  for (const term::TermEvent& e : Drain(pieces, kLater)) got.push_back(e);
  if (!pieces.empty() || got != expected) std::abort();
  return 0;
}
