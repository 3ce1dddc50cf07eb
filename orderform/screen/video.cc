/*
 * Writes characters with their colours straight into the text screen's memory and sets the
 * cursor's shape through the BIOS. The writer and CursorOn take the video segment from the current
 * mode on each call, so nothing is kept between calls.
 */
#include "orderform/screen/video.h"

#include "pc/bios.h"

namespace orderform::screen {

uint16_t VideoSeg(pc::Bus& bus) {
  return pc::video::SegmentOfMode(pc::bios::GetVideoMode(bus).mode);
}

void VideoWrite(pc::Bus& bus, uint8_t column, uint8_t row, uint8_t foreground, uint8_t background,
                std::string_view text) {
  if (text.size() > kMaxWriteChars) text = text.substr(0, kMaxWriteChars);
  if (column == 0 || column > kScreenColumns) column = 1;
  if (row == 0 || row > kScreenRows) row = 1;
  // The last row stops at column 80; the others run on into the next row.
  const size_t room_on_last_row = static_cast<size_t>(kScreenColumns + 1 - column);
  // Uses the column as corrected above: from column 71, 10 characters fit.
  if (row == kScreenRows && text.size() > room_on_last_row) text = text.substr(0, room_on_last_row);
  const auto attr = static_cast<uint8_t>(background * 16 + foreground);
  const uint16_t segment = VideoSeg(bus);
  uint16_t offset = CellOffset(column, row);
  for (char c : text) {
    // The low byte is stored first, so the character comes before its attribute. The cast to
    // uint8_t stops a character above 7Fh from spreading its sign into the attribute.
    bus.WriteWord(pc::FarAddr{segment, offset},
                  static_cast<uint16_t>((attr << 8) | static_cast<uint8_t>(c)));
    offset = static_cast<uint16_t>(offset + 2);
  }
}

void CursorOn(pc::Bus& bus) {
  const pc::video::CursorLines lines = VideoSeg(bus) == pc::video::kColourSegment
                                           ? pc::video::kColourCursor
                                           : pc::video::kMonoCursor;
  pc::bios::SetCursorShape(bus, lines.start, lines.end);
}

void CursorOff(pc::Bus& bus) {
  // The off bit hides the cursor, whatever the end line.
  pc::bios::SetCursorShape(bus, pc::video::kCursorOffBit, 0);
}

}  // namespace orderform::screen
