// Terminal input bytes to BIOS key words. The decoder is a pure function over
// the bytes waiting to be decoded; time enters only as a parameter, so that a
// lone Esc (which starts every escape sequence too) is decided the same way
// in a test as on a slow line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "term/display/reported_colour.h"

namespace term {

enum class TermEventKind {
  kKey,           // a BIOS key word: scan code high, character low
  kCtrlBreak,     // Ctrl-C on the terminal is the PC's Ctrl-Break
  kMouse,         // a mouse report (SGR form)
  kCursorReport,  // the terminal's answer to a request for the cursor's place
  kCursorStyle,   // its answer to a request for the cursor's style (DECSCUSR number)
  kCursorColour,  // its answer to a request for the cursor's colour
};

enum class MouseAction { kPress, kRelease, kMove };

struct TermEvent {
  TermEventKind kind = TermEventKind::kKey;
  uint16_t key_word = 0;
  // Mouse: the 0-based cell, the button (0 left, 1 middle, 2 right) and what
  // happened. A cursor report: the 0-based cell.
  int col = 0;
  int row = 0;
  int button = 0;
  MouseAction action = MouseAction::kPress;
  int cursor_style = 0;          // a style report: 0 to 6, as DECSCUSR numbers them
  ReportedColour cursor_colour;  // a colour report

  bool operator==(const TermEvent&) const = default;
};

enum class DecodeStatus {
  kEvent,     // `event` holds a decoded event; `consumed` bytes were used
  kSkip,      // `consumed` bytes form nothing the PC has a key for
  kNeedMore,  // the bytes start a sequence that is not complete yet
};

struct DecodeStep {
  DecodeStatus status = DecodeStatus::kNeedMore;
  size_t consumed = 0;
  TermEvent event;

  // `consumed` bytes that form nothing for the PC; bytes not complete yet.
  static DecodeStep Skip(size_t consumed) { return {DecodeStatus::kSkip, consumed, {}}; }
  static DecodeStep NeedMore() { return {}; }
};

// For a single-byte locale: the code page 437 byte of each character 80h to
// FFh of the locale's character set, 0 where the code page has none.
using HighByteMap = std::array<uint8_t, 128>;

struct DecodeOptions {
  bool utf8 = true;  // bytes of 80h and above are UTF-8 (else one byte a character)
  const HighByteMap* high_bytes = nullptr;  // single-byte locale: how to read 80h..FFh
  // No more bytes will come soon: an incomplete sequence is decided now
  // (a lone Esc is the Esc key, a lone Esc + '[' is Alt-[).
  bool final = false;
};

// Decodes the first event of `bytes` (which must not be empty).
DecodeStep DecodeFirst(std::span<const uint8_t> bytes, const DecodeOptions& options);

// The BIOS key word of a printable ASCII character or control code as typed
// on the US keyboard (scan code of its key, the character); 0 when none.
uint16_t AsciiKeyWord(uint8_t ch);

// Holds bytes between reads and turns them into events; an Esc that is not
// followed by more within `esc_delay_us` is the Esc key.
class KeyDecoder {
 public:
  static constexpr uint64_t kEscDelayUs = 50'000;

  explicit KeyDecoder(bool utf8, uint64_t esc_delay_us = kEscDelayUs)
      : utf8_(utf8), esc_delay_us_(esc_delay_us) {}
  // A single-byte locale whose characters 80h..FFh map as `high_bytes` says.
  KeyDecoder(const HighByteMap& high_bytes, uint64_t esc_delay_us = kEscDelayUs)
      : utf8_(false), esc_delay_us_(esc_delay_us), high_bytes_(high_bytes), have_map_(true) {}

  void Feed(std::span<const uint8_t> bytes, uint64_t now_us);
  // The next event that can be decided at `now_us`.
  std::optional<TermEvent> Next(uint64_t now_us);
  // When an incomplete sequence will be decided, if one is waiting.
  std::optional<uint64_t> DeadlineUs() const;
  bool empty() const { return pending_.empty(); }

 private:
  bool utf8_;
  uint64_t esc_delay_us_;
  HighByteMap high_bytes_{};
  bool have_map_ = false;
  std::deque<uint8_t> pending_;
  uint64_t last_byte_us_ = 0;
};

}  // namespace term
