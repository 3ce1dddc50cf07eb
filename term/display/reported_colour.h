// A colour as a terminal tells it (an answer to OSC 12): 16 bits a
// component, as X11 colour specifications have them.
#pragma once

#include <cstdint>

namespace term {

struct ReportedColour {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;

  bool operator==(const ReportedColour&) const = default;
};

}  // namespace term
