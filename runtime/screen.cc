// The run time's text screen: window, attribute, cursor, clearing, output.
#include "pc/bios.h"
#include "runtime/run_time.h"

namespace runtime {
namespace {

struct Rect {
  int left = 0;  // 0-based, inclusive
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// Takes the corner words apart: 184Fh becomes column 79, row 24.
Rect RectOf(RunTime::WindowCorners w) {
  return Rect{w.top_left & 0xFF, w.top_left >> 8, w.bottom_right & 0xFF, w.bottom_right >> 8};
}

}  // namespace

void RunTime::CursorFromBios(int& col, int& row) {
  const pc::bios::CursorState cursor = pc::bios::GetCursor(bus_, 0);
  col = cursor.col;
  row = cursor.row;
}

// Corners that fail the test leave both window and cursor as they were. Window(1, 1, 80, 25)
// stores 0000h and 184Fh.
void RunTime::Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > 80 || bottom > screen_rows_ || left > right || top > bottom) {
    return;
  }
  window_ = WindowCorners{static_cast<uint16_t>(((top - 1) << 8) | (left - 1)),
                          static_cast<uint16_t>(((bottom - 1) << 8) | (right - 1))};
  // Must follow the assignment, since GotoXY counts from the new window's corner.
  GotoXY(1, 1);
}

// The result can lie outside the window, even below 1, because set_window changes the corners
// without moving the cursor.
int RunTime::WhereX() {
  int col = 0;
  int row = 0;
  CursorFromBios(col, row);
  return col - RectOf(window_).left + 1;
}

int RunTime::WhereY() {
  int col = 0;
  int row = 0;
  CursorFromBios(col, row);
  return row - RectOf(window_).top + 1;
}

// A target outside the window is ignored and the cursor stays put. In a window whose left edge is
// screen column 10, stored as 9, x = 3 gives the 0-based column 11.
void RunTime::GotoXY(int x, int y) {
  const Rect w = RectOf(window_);
  const int col = w.left + x - 1;
  const int row = w.top + y - 1;
  if (x < 1 || y < 1 || col > w.right || row > w.bottom) return;
  pc::bios::SetCursorPosition(bus_, 0, static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

void RunTime::ClrScr() {
  const Rect w = RectOf(window_);
  // A scroll by 0 lines is the BIOS way to blank the whole rectangle.
  pc::bios::ScrollUp(bus_, 0, text_attr_, static_cast<uint8_t>(w.top), static_cast<uint8_t>(w.left),
                     static_cast<uint8_t>(w.bottom), static_cast<uint8_t>(w.right));
  pc::bios::SetCursorPosition(bus_, 0, static_cast<uint8_t>(w.left), static_cast<uint8_t>(w.top));
}

// Characters go straight to video memory, so the BIOS cursor is read once at the start, followed
// in col and row, and set once at the end.
void RunTime::Write(std::string_view text) {
  const Rect w = RectOf(window_);
  int col = 0;
  int row = 0;
  CursorFromBios(col, row);
  for (char c : text) {
    const uint8_t ch = static_cast<uint8_t>(c);
    if (ch == '\r') {
      col = w.left;
    } else if (ch == '\n') {
      ++row;
    } else if (ch == '\b') {
      if (col > w.left) --col;
    } else {
      // Each cell is a word, character in the low byte and attribute in the high byte; row 1,
      // column 2 is at offset 164. The 80 relies on the text mode that Start sets.
      const uint16_t offset = static_cast<uint16_t>((row * 80 + col) * 2);
      bus_.WriteWord(pc::FarAddr{video_segment_, offset},
                     static_cast<uint16_t>((text_attr_ << 8) | ch));
      if (++col > w.right) {
        col = w.left;
        ++row;
      }
    }
    // Tested after every byte. A byte adds at most one row, so from inside the window one line of
    // scrolling is enough. Filling the bottom right cell scrolls at once, not at the next
    // character.
    if (row > w.bottom) {
      pc::bios::ScrollUp(bus_, 1, text_attr_, static_cast<uint8_t>(w.top),
                         static_cast<uint8_t>(w.left), static_cast<uint8_t>(w.bottom),
                         static_cast<uint8_t>(w.right));
      row = w.bottom;
    }
  }
  pc::bios::SetCursorPosition(bus_, 0, static_cast<uint8_t>(col), static_cast<uint8_t>(row));
}

bool RunTime::KeyPressed() {
  ActOnBreak();
  // The second half of an extended key counts as a waiting key, though the BIOS no longer holds
  // it.
  if (scan_pending_) return true;
  const bool waiting = pc::bios::KeyWaiting(bus_);
  ActOnBreak();  // a break may have come with the look at the keyboard
  return waiting;
}

// F1 comes as 0 and then, on the next call, as its scan code 3Bh without asking the BIOS again.
uint8_t RunTime::ReadKey() {
  ActOnBreak();
  if (scan_pending_) {
    scan_pending_ = false;
    return pending_scan_;
  }
  const pc::bios::Key key = pc::bios::ReadKey(bus_);
  // A break recorded while the read was waiting ends the program here, before the key is handed
  // on.
  ActOnBreak();
  if (key.ch == 0) {
    pending_scan_ = key.scan;
    scan_pending_ = true;
  }
  return key.ch;
}

// Returns at once when no break is recorded; otherwise it does not return, as Halt ends the run.
// The ^C is shown through Write, so it appears in the current window and attribute.
void RunTime::ActOnBreak() {
  if (!break_recorded_) return;
  break_recorded_ = false;
  Write("^C\r\n");
  Halt(kExitBreak);
}

}  // namespace runtime
