// Typed calls of the BIOS services, one place for their register layouts.
#pragma once

#include <cstdint>

#include "pc/bus.h"

namespace pc::bios {

// Interrupt 10h, video.
struct VideoMode {
  uint8_t mode = 3;
  uint8_t columns = 80;
  uint8_t page = 0;
};
VideoMode GetVideoMode(Bus& bus);                                          // 0Fh
void SetVideoMode(Bus& bus, uint8_t mode);                                 // 00h
void SetCursorShape(Bus& bus, uint8_t start, uint8_t end);                 // 01h
void SetActivePage(Bus& bus, uint8_t page);                                // 05h
void SetCursorPosition(Bus& bus, uint8_t page, uint8_t col, uint8_t row);  // 02h, 0-based
struct CursorState {
  uint8_t start = 0;  // start scan line as stored (bit 5 hides)
  uint8_t end = 0;
  uint8_t col = 0;  // 0-based
  uint8_t row = 0;
};
CursorState GetCursor(Bus& bus, uint8_t page);  // 03h
// Scrolls a window up by `lines`; 0 clears it. Corners 0-based, inclusive.
void ScrollUp(Bus& bus, uint8_t lines, uint8_t attr, uint8_t top, uint8_t left, uint8_t bottom,
              uint8_t right);  // 06h
struct CharAttr {
  uint8_t ch = 0;
  uint8_t attr = 0;
};
CharAttr ReadCharAttr(Bus& bus, uint8_t page);  // 08h
// True on an EGA or VGA (function 12h, BL = 10h answered).
bool IsEgaOrBetter(Bus& bus);

// Interrupt 16h, keyboard.
struct Key {
  uint8_t ch = 0;    // character code, 0 for an extended key
  uint8_t scan = 0;  // scan code
};
Key ReadKey(Bus& bus);      // 00h: waits
bool KeyWaiting(Bus& bus);  // 01h: does not take the key

// Interrupt 15h, function 86h: waits the given number of microseconds.
void Wait(Bus& bus, uint32_t us);

// Interrupt 33h, the mouse driver.
bool MouseReset(Bus& bus);  // 0000h: true when a driver answers
struct MouseState {
  uint16_t buttons = 0;  // bit 0 left, bit 1 right
  uint16_t x = 0;        // pixels, 8 per text column
  uint16_t y = 0;
};
MouseState MouseGetState(Bus& bus);                       // 0003h
void MouseSetPosition(Bus& bus, uint16_t x, uint16_t y);  // 0004h
// The driver's whole state, for a program that interrupts another: the
// bytes it takes (0015h), saved into a buffer (0016h) and put back (0017h).
uint16_t MouseStateBytes(Bus& bus);
void MouseSaveState(Bus& bus, FarAddr buffer);
void MouseRestoreState(Bus& bus, FarAddr buffer);

}  // namespace pc::bios
