// What PC cells and the host's cells show on this terminal, made once when
// the terminal is taken: the glyph of every character byte (its code page
// 437 glyph, or a stand-in where the locale lacks it), the style of every
// attribute byte in the colour modes and in video mode 7, for a cell the
// program drew and for one that still shows the host's screen; and the host's
// own cells in the nearest colours the terminal has.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "term/display/cell_look.h"
#include "term/display/terminal_writer.h"
#include "term/display/terminfo.h"
#include "term/host/host_pane.h"

namespace term {

class LookTables {
 public:
  // `writer` (which must outlive the tables) drops what the terminal cannot
  // show; `colours` false shows every cell as on a terminal without colours.
  void Build(const Terminfo& caps, const TerminalWriter& writer, bool utf8, bool colours);

  bool utf8() const { return utf8_; }
  // The colours the PC's cells are drawn in: 0 (none), 8 or 16.
  int colours() const { return colours_; }
  // A PC cell the program drew: in the PC's colours, black included, so
  // that it looks the same on a light terminal as on a dark one.
  Look Drawn(uint8_t ch, uint8_t attr, bool monochrome) const;
  // A PC cell that still shows the host's screen: in the host's look, its
  // plain grey on black the terminal's own colours.
  Look AsHost(uint8_t ch, uint8_t attr, bool monochrome) const;
  // The host's own cell; `gap`: a blank in its colours.
  Look Host(const HostCell& host, bool gap) const;

 private:
  int TerminalColour(int colour) const;

  const TerminalWriter* writer_ = nullptr;
  bool utf8_ = true;
  int entry_colours_ = 0;                 // the colours the entry has
  int colours_ = 0;                       // 0: no colours; 8 or 16 for the PC's cells
  std::array<Look, 256> glyphs_{};        // what each byte shows
  std::array<Style, 256> styles_{};       // each attribute, colour modes
  std::array<Style, 256> mono_styles_{};  // each attribute, video mode 7
  // The same for cells that still show the host's screen.
  std::array<Style, 256> host_styles_{};
  std::array<Style, 256> mono_host_styles_{};
};

}  // namespace term
