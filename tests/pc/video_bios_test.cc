/*
 * Tests the video services of Int 10h. The starting screen and cursor go into config_ before Boot,
 * then calls change them, and the results are read from registers, screen cells or the view.
 * Positions are packed with the row in the high byte and the column in the low one.
 */
#include "machine_fixture.h"
#include "pc/bios_data_area.h"

namespace pc::machine {
namespace {

TEST_F(MachineTest, ModeQueryReportsModeColumnsAndSegment) {
  struct Case {
    uint8_t mode;
    uint8_t columns;
    uint16_t segment;
  };
  for (const Case c : {Case{3, 80, 0xB800}, Case{7, 80, 0xB000}, Case{2, 80, 0xB800},
                       Case{1, 40, 0xB800}, Case{0x13, 40, 0xB800}}) {
    config_.video_mode = c.mode;
    Boot();
    const Regs r = Call(0x10, 0x0F00);
    EXPECT_EQ(r.al(), c.mode);
    EXPECT_EQ(r.ah(), c.columns);
    EXPECT_EQ(r.bh(), 0);
    EXPECT_EQ(machine_->video_segment(), c.segment) << int{c.mode};
  }
}

TEST_F(MachineTest, SettingAModeClearsTheScreenAndResetsTheCursor) {
  // 4000 bytes are 80 x 25 cells of two bytes, a character and its attribute.
  config_.screen.assign(4000, 0x41);
  config_.cursor_col = 10;
  config_.cursor_row = 5;
  config_.cursor_start = 0;
  config_.cursor_end = 13;
  config_.cursor_shape_given = true;
  Boot();
  EXPECT_EQ(Char(0, 0), 0x41);
  Call(0x10, 0x0003);
  EXPECT_EQ(Char(0, 0), 0x20);
  EXPECT_EQ(Attr(79, 24), 0x07);
  const Regs r = Call(0x10, 0x0300);
  EXPECT_EQ(r.ch(), 6);
  EXPECT_EQ(r.cl(), 7);
  EXPECT_EQ(r.dx, 0);
}

TEST_F(MachineTest, CursorShapeAndPositionRoundTrip) {
  Boot();
  Call(0x10, 0x0100, 0, 0x0B0C);
  Call(0x10, 0x0200, 0, 0, 0x1844);  // row 24, column 68
  Regs r = Call(0x10, 0x0300);
  EXPECT_EQ(r.cx, 0x0B0C);
  EXPECT_EQ(r.dh(), 0x18);
  EXPECT_EQ(r.dl(), 0x44);
  EXPECT_TRUE(machine_->View().cursor_visible);
  // Bit 5 of the start line hides the cursor whatever the end line.
  Call(0x10, 0x0100, 0, 0x2B0C);
  EXPECT_FALSE(machine_->View().cursor_visible);
  r = Call(0x10, 0x0300);
  // The hiding bit is kept and read back: 20h + 0Bh = 2Bh.
  EXPECT_EQ(r.ch(), 0x2B);
}

TEST_F(MachineTest, ScrollClearsOrMovesAWindow) {
  std::vector<uint8_t> screen(4000);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      // Each row has its own letter, A for row 0 and C for row 2, so a cell tells which row it
      // came from.
      screen[static_cast<size_t>((row * 80 + col) * 2)] = static_cast<uint8_t>('A' + row);
      screen[static_cast<size_t>((row * 80 + col) * 2 + 1)] = 0x1E;
    }
  }
  config_.screen = screen;
  Boot();
  // Scroll rows 2..4, columns 10..20 up by one in attribute 4Fh.
  Call(0x10, 0x0601, 0x4F00, 0x020A, 0x0414);
  // Row 2 now holds the D of row 3. Row 4 has no row below it inside the window, so it is blanked
  // in the attribute from BH.
  EXPECT_EQ(Char(10, 2), 'D');
  EXPECT_EQ(Char(20, 3), 'E');
  EXPECT_EQ(Char(15, 4), ' ');
  EXPECT_EQ(Attr(15, 4), 0x4F);
  EXPECT_EQ(Char(9, 2), 'C');  // outside the window
  EXPECT_EQ(Char(21, 4), 'E');
  // AL = 0 clears the whole window.
  Call(0x10, 0x0600, 0x7000, 0x0000, 0x184F);
  EXPECT_EQ(Char(40, 12), ' ');
  EXPECT_EQ(Attr(79, 24), 0x70);
}

TEST_F(MachineTest, ReadCharacterAndAttributeAtTheCursor) {
  config_.screen.assign(4000, 0);
  config_.screen[(3 * 80 + 7) * 2] = 0xC9;
  config_.screen[(3 * 80 + 7) * 2 + 1] = 0x9F;
  Boot();
  Call(0x10, 0x0200, 0, 0, 0x0307);
  const Regs r = Call(0x10, 0x0800);
  EXPECT_EQ(r.al(), 0xC9);
  EXPECT_EQ(r.ah(), 0x9F);
}

TEST_F(MachineTest, TeletypeWrapsAndScrollsAtTheBottom) {
  Boot();
  Call(0x10, 0x0200, 0, 0, 0x184F);  // last cell
  Call(0x10, 0x0E41);                // 'A' there, then a new line scrolls
  const Regs r = Call(0x10, 0x0300);
  EXPECT_EQ(r.dh(), 24);
  EXPECT_EQ(r.dl(), 0);
  // Writing in the last cell moves the cursor past the screen's end, so the rows go up by one and
  // the A is in row 23.
  EXPECT_EQ(Char(79, 23), 'A');
  Call(0x10, 0x0E0D);
  Call(0x10, 0x0E0A);
  // The carriage return moves no rows; the line feed on the bottom row scrolls once more.
  EXPECT_EQ(Char(79, 22), 'A');
}

TEST_F(MachineTest, AnswersAsAVga) {
  Boot();
  Regs r = Call(0x10, 0x1200, 0x0010);
  // BL goes in as 10h and comes back changed only from a BIOS that knows this call.
  EXPECT_NE(r.bl(), 0x10);
  r = Call(0x10, 0x1A00);
  // AL = 1Ah says the function is there, and BL = 08h names a VGA with a colour display.
  EXPECT_EQ(r.al(), 0x1A);
  EXPECT_EQ(r.bl(), 0x08);
}

TEST_F(MachineTest, TallerTextScreensKeepTheirRowsInTheDataArea) {
  config_.rows = 43;
  Boot();
  EXPECT_EQ(machine_->rows(), 43);
  // The data area holds the number of the last row, 43 - 1 = 42.
  EXPECT_EQ(machine_->ReadByte(bda::At(bda::kRowsMinusOne)), 42);
  EXPECT_EQ(machine_->View().cells.size(), 43u * 160u);
}

}  // namespace
}  // namespace pc::machine
