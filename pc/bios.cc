/*
 * Wraps BIOS and mouse driver services as plain functions. Each one fills a fresh register block,
 * raises the interrupt through the Bus and, where there is an answer, unpacks it from the same
 * block. No state is kept here between calls.
 */
#include "pc/bios.h"

namespace pc::bios {

VideoMode GetVideoMode(Bus& bus) {
  Regs r;
  r.ax = 0x0F00;
  bus.Int(0x10, r);
  return VideoMode{r.al(), r.ah(), r.bh()};
}

void SetVideoMode(Bus& bus, uint8_t mode) {
  Regs r;
  // The mode fits in AL, which leaves AH at 0, the function number.
  r.ax = mode;
  bus.Int(0x10, r);
}

void SetCursorShape(Bus& bus, uint8_t start, uint8_t end) {
  Regs r;
  r.ax = 0x0100;
  r.set_ch(start);
  r.set_cl(end);
  bus.Int(0x10, r);
}

void SetActivePage(Bus& bus, uint8_t page) {
  Regs r;
  r.ax = static_cast<uint16_t>(0x0500 | page);
  bus.Int(0x10, r);
}

void SetCursorPosition(Bus& bus, uint8_t page, uint8_t col, uint8_t row) {
  Regs r;
  r.ax = 0x0200;
  r.set_bh(page);
  r.set_dh(row);
  r.set_dl(col);
  bus.Int(0x10, r);
}

CursorState GetCursor(Bus& bus, uint8_t page) {
  Regs r;
  r.ax = 0x0300;
  r.set_bh(page);
  bus.Int(0x10, r);
  // The order follows CursorState, column before row, so DL comes before DH.
  return CursorState{r.ch(), r.cl(), r.dl(), r.dh()};
}

void ScrollUp(Bus& bus, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right) {
  Regs r;
  // The count shares AX with function 06h, and BH holds the attribute for the blanked lines.
  r.ax = static_cast<uint16_t>(0x0600 | lines);
  r.set_bh(attr);
  r.set_ch(top);
  r.set_cl(left);
  r.set_dh(bottom);
  r.set_dl(right);
  bus.Int(0x10, r);
}

// Reads at the page's cursor, so SetCursorPosition has to come first to read another cell.
CharAttr ReadCharAttr(Bus& bus, uint8_t page) {
  Regs r;
  r.ax = 0x0800;
  r.set_bh(page);
  bus.Int(0x10, r);
  return CharAttr{r.al(), r.ah()};
}

bool IsEgaOrBetter(Bus& bus) {
  Regs r;
  r.ax = 0x1200;
  // BL = 10h both selects the query and serves as the marker, as an EGA overwrites it with its
  // memory size.
  r.bx = 0x0010;
  bus.Int(0x10, r);
  // Older adapters leave BL as it was.
  return r.bl() != 0x10;
}

Key ReadKey(Bus& bus) {
  Regs r;
  r.ax = 0x0000;
  bus.Int(0x16, r);
  return Key{r.al(), r.ah()};
}

bool KeyWaiting(Bus& bus) {
  Regs r;
  r.ax = 0x0100;
  bus.Int(0x16, r);
  // The service sets the zero flag when no key is waiting.
  return !r.zero();
}

void Wait(Bus& bus, uint32_t us) {
  Regs r;
  r.ax = 0x8600;
  // CX takes the high word: 1,000,000 is 0F4240h, so CX = 000Fh and DX = 4240h.
  r.cx = static_cast<uint16_t>(us >> 16);
  r.dx = static_cast<uint16_t>(us);
  bus.Int(0x15, r);
}

bool MouseReset(Bus& bus) {
  Regs r;
  r.ax = 0x0000;
  bus.Int(0x33, r);
  return r.ax == 0xFFFF;
}

MouseState MouseGetState(Bus& bus) {
  Regs r;
  r.ax = 0x0003;
  bus.Int(0x33, r);
  return MouseState{r.bx, r.cx, r.dx};
}

void MouseSetPosition(Bus& bus, uint16_t x, uint16_t y) {
  Regs r;
  r.ax = 0x0004;
  r.cx = x;
  r.dx = y;
  bus.Int(0x33, r);
}

uint16_t MouseStateBytes(Bus& bus) {
  Regs r;
  r.ax = 0x0015;
  bus.Int(0x33, r);
  return r.bx;
}

// The buffer at ES:DX must hold at least the bytes MouseStateBytes reports.
void MouseSaveState(Bus& bus, FarAddr buffer) {
  Regs r;
  r.ax = 0x0016;
  r.es = buffer.segment;
  r.dx = buffer.offset;
  bus.Int(0x33, r);
}

void MouseRestoreState(Bus& bus, FarAddr buffer) {
  Regs r;
  r.ax = 0x0017;
  r.es = buffer.segment;
  r.dx = buffer.offset;
  bus.Int(0x33, r);
}

}  // namespace pc::bios
