// The terminal's answers that come as strings: a status string (DCS, ESC P
// ... ESC \) and an operating system command (OSC, ESC ] ... BEL or ESC \).
// The display asks for the cursor's style (DECRQSS) and colour (OSC 12);
// whatever the answer says, none of its bytes is ever a key. Only the forms
// of an answer are taken as a string, so that Alt with P or ] stays a key:
// ESC P 0 $ r or ESC P 1 $ r, and ESC ] with a number and a semicolon.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "term/input/keys.h"

namespace term {

// The answer at the start of `bytes` (ESC P or ESC ] first): a style or
// colour report, the answer skipped whole when it tells nothing the display
// asked for (or tells it in a form not understood), more bytes needed, or
// nothing when these bytes are not an answer at all (then they are keys).
std::optional<DecodeStep> DecodeReportString(std::span<const uint8_t> bytes,
                                             const DecodeOptions& options);

// What a DECRQSS answer's text (between "$r" and the terminator) says of the
// cursor's style: the DECSCUSR number "Ps q" carries, 0 to 6.
std::optional<int> CursorStyleOf(std::string_view text);

// An X11 colour specification as terminals answer OSC 12 with:
// rgb:R/G/B (1 to 4 hexadecimal digits each, scaled) or #RGB with 1 to 4
// digits a component (the X11 form: the digits are the high ones).
std::optional<ReportedColour> ColourOf(std::string_view spec);

}  // namespace term
