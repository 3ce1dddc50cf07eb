// Interrupt 10h: the video BIOS of a VGA that also runs the monochrome mode 7.
#include <algorithm>
#include <cstring>

#include "pc/bios_data_area.h"
#include "pc/machine/machine.h"
#include "pc/video.h"

namespace pc::machine {

using video::ColumnsOfMode;
using video::IsTextMode;

uint8_t Machine::video_mode() const {
  // Mode, size and cursor live only in the emulated data area at 400h, so a program that writes
  // there directly changes what these methods do.
  return memory_[0x400 + bda::kVideoMode];
}

int Machine::rows() const {
  const int rows = memory_[0x400 + bda::kRowsMinusOne] + 1;
  // The byte holds the last row's number, 24 for 25 rows. A program may write anything there, so
  // the clamp bounds the result: 0 gives 25 rows, 255 gives 50.
  return std::clamp(rows, 25, 50);
}

uint16_t Machine::video_segment() const {
  return video::SegmentOfMode(video_mode());
}

uint32_t Machine::CellLinear(int col, int row) const {
  const int columns = memory_[0x400 + bda::kColumns];
  // Segment times 16, plus two bytes a cell: in mode 3, column 5 of row 2 is (2 * 80 + 5) * 2 =
  // 14Ah past B8000h, so B814Ah.
  return (static_cast<uint32_t>(video_segment()) << 4) +
         static_cast<uint32_t>((row * columns + col) * 2);
}

uint8_t Machine::CursorCol(uint8_t page) const {
  // Each page has a column byte and then a row byte. The mask keeps the page within the eight
  // pairs, so page 9 reads page 1's.
  return memory_[0x400 + bda::kCursorPositions + (page & 7) * 2];
}

uint8_t Machine::CursorRow(uint8_t page) const {
  return memory_[0x400 + bda::kCursorPositions + (page & 7) * 2 + 1];
}

void Machine::SetCursor(uint8_t page, uint8_t col, uint8_t row) {
  memory_[0x400 + bda::kCursorPositions + (page & 7) * 2] = col;
  memory_[0x400 + bda::kCursorPositions + (page & 7) * 2 + 1] = row;
}

void Machine::SetMode(uint8_t mode) {
  const int columns = ColumnsOfMode(mode);
  // Stored before the clearing below, because video_segment() reads this byte to find the memory
  // to clear.
  memory_[0x400 + bda::kVideoMode] = mode;
  memory_[0x400 + bda::kColumns] = static_cast<uint8_t>(columns);
  memory_[0x400 + bda::kColumns + 1] = 0;
  memory_[0x400 + bda::kRowsMinusOne] = 24;
  memory_[0x400 + bda::kCharHeight] = mode == 7 ? 14 : 16;
  memory_[0x400 + bda::kActivePage] = 0;
  const uint16_t crtc = mode == 7 ? 0x3B4 : 0x3D4;
  // Low byte first, as the processor reads a word: 3D4h is stored as D4h, 03h.
  memory_[0x400 + bda::kCrtcBase] = static_cast<uint8_t>(crtc);
  memory_[0x400 + bda::kCrtcBase + 1] = static_cast<uint8_t>(crtc >> 8);
  for (int page = 0; page < 8; ++page) SetCursor(static_cast<uint8_t>(page), 0, 0);
  // The BIOS's cursor for the mode: lines 6-7 on colour, 11-12 on monochrome.
  memory_[0x400 + bda::kCursorStartLine] = mode == 7 ? 0x0B : 0x06;
  memory_[0x400 + bda::kCursorEndLine] = mode == 7 ? 0x0C : 0x07;
  // Setting a mode clears its memory: blanks in light grey for text, zeros for graphics.
  if (IsTextMode(mode)) {
    // One cell, then the cells so far copied after themselves: 32 KiB in
    // a few copies rather than a loop of single bytes.
    uint8_t* cells = memory_.data() + (static_cast<uint32_t>(video_segment()) << 4);
    constexpr size_t kTextBytes = 0x8000;
    cells[0] = 0x20;
    cells[1] = 0x07;
    // The filled part doubles from 2 bytes to 32768 in 14 copies. Each copy starts where its
    // source ends, so the ranges never overlap, as memcpy requires, and the power-of-two size
    // makes the last one end exactly at the limit.
    for (size_t filled = 2; filled < kTextBytes; filled *= 2)
      std::memcpy(cells + filled, cells, filled);
  } else {
    // These 128 KiB include both text segments, B000h and B800h.
    std::fill(memory_.begin() + 0xA0000, memory_.begin() + 0xC0000, 0);
  }
}

VideoView Machine::View() const {
  VideoView view;
  view.mode = video_mode();
  view.rows = rows();
  view.columns = memory_[0x400 + bda::kColumns];
  // A column count of 0 in the data area would make the view empty, so it is taken as 80.
  if (view.columns == 0) view.columns = 80;
  const uint32_t base = static_cast<uint32_t>(video_segment()) << 4;
  const size_t bytes = static_cast<size_t>(view.rows * view.columns * 2);
  // The span points into the machine's memory and copies nothing: later writes by the program show
  // through it. Screen::Assign() is the way to keep the content.
  view.cells = std::span<const uint8_t>(memory_.data() + base, bytes);
  view.cursor_col = CursorCol();
  view.cursor_row = CursorRow();
  view.cursor_start = memory_[0x400 + bda::kCursorStartLine];
  view.cursor_end = memory_[0x400 + bda::kCursorEndLine];
  view.cursor_visible = CursorShows(view.cursor_start, view.cursor_end);
  return view;
}

void Machine::Scroll(int lines, bool up, uint8_t attr, int top, int left, int bottom, int right) {
  const int columns = memory_[0x400 + bda::kColumns];
  // Bottom and right are cut to the screen, so a window given as 255 by 255 means up to the last
  // cell. A window that starts past that edge then fails the test below and nothing moves.
  bottom = std::min(bottom, rows() - 1);
  right = std::min(right, columns - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  // Zero lines blanks the whole window: with lines equal to the height, every source row falls
  // outside it.
  if (lines == 0 || lines > height) lines = height;
  for (int i = 0; i < height; ++i) {
    // Rows are handled in the direction of the move, so each one is read before it is overwritten.
    // Scrolling rows 5 to 9 up by 2, row 5 takes row 7, row 7 takes row 9, and rows 8 and 9 are
    // blanked.
    const int row = up ? top + i : bottom - i;
    const int from = up ? row + lines : row - lines;
    const bool blank = up ? from > bottom : from < top;
    for (int col = left; col <= right; ++col) {
      const uint32_t to_cell = CellLinear(col, row);
      if (blank) {
        memory_[to_cell] = 0x20;
        memory_[to_cell + 1] = attr;
      } else {
        const uint32_t from_cell = CellLinear(col, from);
        memory_[to_cell] = memory_[from_cell];
        memory_[to_cell + 1] = memory_[from_cell + 1];
      }
    }
  }
}

void Machine::Teletype(uint8_t ch) {
  const int columns = memory_[0x400 + bda::kColumns];
  int col = CursorCol();
  int row = CursorRow();
  switch (ch) {
    case 0x07:
      break;  // the bell: not sounded
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      col = 0;
      break;
    default:
      // Only the character is written; the cell keeps its attribute, so text takes the colours
      // already on the screen.
      memory_[CellLinear(col, row)] = ch;
      if (++col >= columns) {
        col = 0;
        ++row;
      }
      break;
  }
  // A line feed and a wrap at the right edge both arrive here, and either adds one row at most, so
  // from a cursor on the screen one line of scrolling is enough.
  if (row >= rows()) {
    // The new line takes the attribute of the cell the cursor is on.
    const uint8_t attr = memory_[CellLinear(col, rows() - 1) + 1];
    Scroll(1, true, attr, 0, 0, rows() - 1, columns - 1);
    row = rows() - 1;
  }
  SetCursor(0, static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

void Machine::VideoService(Regs& r) {
  switch (r.ah()) {
    case 0x00:
      // Bit 7 is dropped, so 83h sets mode 3 and clears the screen just as 03h does.
      SetMode(r.al() & 0x7F);
      break;
    case 0x01:
      memory_[0x400 + bda::kCursorStartLine] = r.ch();
      memory_[0x400 + bda::kCursorEndLine] = r.cl();
      break;
    case 0x02:
      SetCursor(r.bh(), r.dl(), r.dh());
      break;
    case 0x03:
      r.set_ch(memory_[0x400 + bda::kCursorStartLine]);
      r.set_cl(memory_[0x400 + bda::kCursorEndLine]);
      r.set_dl(CursorCol(r.bh()));
      r.set_dh(CursorRow(r.bh()));
      break;
    case 0x06:
    case 0x07:
      // CH, CL is the top left corner and DH, DL the bottom right, both inclusive; BH is the
      // attribute of the blanked rows.
      Scroll(r.al(), r.ah() == 0x06, r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x08: {
      const uint32_t cell = CellLinear(CursorCol(), CursorRow());
      r.set_al(memory_[cell]);
      r.set_ah(memory_[cell + 1]);
      break;
    }
    case 0x09:
    case 0x0A: {
      // Character (and attribute) CX times from the cursor; the cursor stays.
      const int columns = memory_[0x400 + bda::kColumns];
      // A running cell number lets the run continue past a row's end: with 80 columns, 159 is
      // column 79 of row 1 and 160 is column 0 of row 2. It stops at the last cell and does not
      // scroll.
      int index = CursorRow() * columns + CursorCol();
      const int last = rows() * columns;
      for (uint16_t n = 0; n < r.cx && index < last; ++n, ++index) {
        const uint32_t cell = CellLinear(index % columns, index / columns);
        memory_[cell] = r.al();
        // Function 0Ah leaves the attributes as they are.
        if (r.ah() == 0x09) memory_[cell + 1] = r.bl();
      }
      break;
    }
    case 0x0E:
      Teletype(r.al());
      break;
    case 0x0F:
      r.set_al(video_mode());
      r.set_ah(memory_[0x400 + bda::kColumns]);
      r.set_bh(0);
      break;
    case 0x11:
      if (r.al() == 0x30) {  // font information: character height and rows
        r.cx = memory_[0x400 + bda::kCharHeight];
        // DL is the number of the last row, not the count: 24 for 25 rows.
        r.set_dl(static_cast<uint8_t>(rows() - 1));
      }
      break;
    case 0x12:
      if (r.bl() == 0x10) {  // EGA information: present, 256 KiB
        r.set_bh(video_mode() == 7 ? 1 : 0);
        r.set_bl(3);
        r.cx = 0x0009;
      }
      break;
    case 0x1A:
      if (r.al() == 0x00) {  // display combination: a VGA, colour or mono as the mode
        r.set_al(0x1A);
        r.set_bl(video_mode() == 7 ? 0x07 : 0x08);
        r.set_bh(0);
      }
      break;
    default:
      break;
  }
}

}  // namespace pc::machine
