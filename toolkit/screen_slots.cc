// Saved screens: every cell of every row and the cursor, in twelve slots.
#include "pc/bios.h"
#include "toolkit/toolkit.h"

namespace toolkit {

using pc::video::kCursorOffBit;

bool Toolkit::SlotFilled(int slot) const {
  return slot >= 1 && slot <= kSlotCount && slots_[static_cast<size_t>(slot - 1)].cells != nullptr;
}

void Toolkit::StoreScreen(int slot) {
  if (slot < 1 || slot > kSlotCount) {
    error_ = kErrorBadSlot;
    return;
  }
  Slot& s = slots_[static_cast<size_t>(slot - 1)];
  const size_t bytes = static_cast<size_t>(screen_rows_) * kBytesPerRow;
  if (s.cells == nullptr) {
    std::byte* cells = run_time_.heap().Allocate(bytes);
    if (cells == nullptr) {
      error_ = kErrorNoMemory;
      return;
    }
    s.cells = cells;
    s.bytes = bytes;
  }
  const int cell_count = static_cast<int>(s.bytes / 2);
  for (int cell = 0; cell < cell_count; ++cell) {
    const uint16_t value = ReadCell(cell);
    s.cells[cell * 2] = static_cast<std::byte>(value & 0xFF);
    s.cells[cell * 2 + 1] = static_cast<std::byte>(value >> 8);
  }
  const pc::bios::CursorState cursor = pc::bios::GetCursor(run_time_.bus(), 0);
  s.cursor_col = cursor.col;
  s.cursor_row = cursor.row;
  // The shape keeps the low four bits of each scan line, and whether the
  // off bit hid the cursor, so that a hidden cursor comes back hidden with
  // its own lines.
  s.cursor_start = cursor.start & 0x0F;
  s.cursor_end = cursor.end & 0x0F;
  s.cursor_off = (cursor.start & kCursorOffBit) != 0;
}

void Toolkit::RecallScreen(int slot) {
  if (!SlotFilled(slot)) return;
  const Slot& s = slots_[static_cast<size_t>(slot - 1)];
  const int cell_count = static_cast<int>(s.bytes / 2);
  for (int cell = 0; cell < cell_count && cell < LastCell(); ++cell) {
    WriteCell(cell, static_cast<uint16_t>(static_cast<uint8_t>(s.cells[cell * 2]) |
                                          static_cast<uint8_t>(s.cells[cell * 2 + 1]) << 8));
  }
  pc::bios::SetCursorPosition(run_time_.bus(), 0, s.cursor_col, s.cursor_row);
  if (s.cursor_off) {
    pc::bios::SetCursorShape(run_time_.bus(), static_cast<uint8_t>(kCursorOffBit | s.cursor_start),
                             s.cursor_end);
  } else if (s.cursor_start == 0 && s.cursor_end == 0) {
    HideCursor();  // a saved pair 0 and 0 means hidden
  } else {
    pc::bios::SetCursorShape(run_time_.bus(), s.cursor_start, s.cursor_end);
  }
}

void Toolkit::FreeScreen(int slot) {
  if (!SlotFilled(slot)) return;
  Slot& s = slots_[static_cast<size_t>(slot - 1)];
  run_time_.heap().Release(s.cells, s.bytes);
  s = Slot{};
}

}  // namespace toolkit
