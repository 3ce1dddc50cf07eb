/*
 * Opens framed text windows over the screen and takes them away again. OpenWindow notes the
 * cursor, text window and colours in the caller's record, copies the covered cells to a heap
 * buffer, draws shadow and frame, and makes the interior the run time's text window; CloseWindow
 * undoes this from the record. Init must come first, because saving and restoring go through
 * VideoBase. Windows that overlap must be closed in the reverse order of opening, or old cells are
 * put back over newer ones.
 */
#include "orderform/screen/windows.h"

#include "runtime/fixed_text.h"

namespace orderform::screen {
namespace {

using Line = runtime::FixedText<kMaxWriteChars>;

uint8_t FrameChar(FramePart part, uint8_t style) {
  // Styles beyond the table take the blank of style 0, as the blank layout does.
  return FrameChars[static_cast<size_t>(part)][style <= 2 ? style : 0];
}

// A count of zero or less adds nothing.
void Repeat(Line& line, uint8_t ch, int count) {
  for (int i = 0; i < count; ++i) line.push_back(static_cast<char>(ch));
}

void ToMonochrome(uint8_t& fg, uint8_t& bg) {
  fg = 7;
  bg = 0;
}

}  // namespace

void WindowModule::Init() {
  VideoBase = pc::FarAddr{VideoSeg(run_time_.bus()), 0};
}

void WindowModule::OpenWindow(WindowRecord& Win, uint8_t Style, uint8_t X1, uint8_t Y1, uint8_t X2,
                              uint8_t Y2, uint8_t WinFg, uint8_t WinBg, uint8_t TitleFg,
                              uint8_t TitleBg, std::string_view Title) {
  const Line title(Title);
  pc::Bus& bus = run_time_.bus();
  if (VideoSeg(bus) == pc::video::kMonoSegment) {
    ToMonochrome(WinFg, WinBg);
    ToMonochrome(TitleFg, TitleBg);
  }

  // The saved rectangle is the frame plus the shadow: two columns to the
  // right and one row below.
  const bool line_layout = Style == 1 || Style == 2;
  // For a line style with the interior at columns 11 to 68 on row 13, this gives columns 8 to 73
  // and rows 12 to 15: 66 by 4 cells, a buffer of 528 bytes.
  const auto left = static_cast<uint8_t>(X1 - (line_layout ? 3 : 2));
  const auto right = static_cast<uint8_t>(X2 + (line_layout ? 5 : 4));
  const auto top = static_cast<uint8_t>(Y1 - 1);
  const auto bottom = static_cast<uint8_t>(Y2 + 2);
  const auto width = static_cast<uint16_t>(right - left + 1);
  const auto height = static_cast<uint16_t>(bottom - top + 1);

  Win.Left = left;
  Win.Top = top;
  Win.Right = right;
  Win.Bottom = bottom;
  // Cursor, corners and attribute must be read before the calls at the end of this method replace
  // them.
  Win.PrevCursorCol = static_cast<uint8_t>(run_time_.WhereX());
  Win.PrevCursorRow = static_cast<uint8_t>(run_time_.WhereY());
  const runtime::RunTime::WindowCorners corners = run_time_.window();
  Win.PrevWindowTopLeft = corners.top_left;
  Win.PrevWindowBottomRight = corners.bottom_right;
  Win.PrevAttr = run_time_.text_attr();
  Win.BufferSize = static_cast<uint16_t>(width * height * 2);
  // Taken before anything is saved or drawn: a failure leaves the screen alone.
  Win.Buffer = run_time_.AllocateOrFail(Win.BufferSize, kOpenWindowPlace);

  const uint16_t row_bytes = static_cast<uint16_t>(width * 2);
  // Copied before the shadow and frame are drawn, since these change the very cells to be kept.
  for (uint16_t r = 0; r < height; ++r) {
    const pc::FarAddr from = VideoBase + CellOffset(left, top + r);
    std::byte* to = Win.Buffer + r * row_bytes;
    for (uint16_t i = 0; i < row_bytes; ++i) to[i] = std::byte{bus.ReadByte(from + i)};
  }

  // The bottom shadow starts two columns in, so that it looks cast to the right: columns 10 to 73
  // in the example above. The loop below adds the two columns at the right, from the second row
  // down.
  ShadowCells(static_cast<uint8_t>(left + 2), bottom, static_cast<uint8_t>(right - left - 1));
  for (int r = top + 1; r <= bottom - 1; ++r) {
    ShadowCells(static_cast<uint8_t>(right - 1), static_cast<uint8_t>(r), 2);
  }
  // The frame leaves out the shadow's two columns and its row: columns 8 to 71, rows 12 to 14 in
  // the example.
  DrawWindowFrame(Style, left, top, static_cast<uint8_t>(right - 2),
                  static_cast<uint8_t>(bottom - 1), WinFg, WinBg, TitleFg, TitleBg, title);

  run_time_.Window(X1, Y1, X2, Y2);
  run_time_.set_text_attr(static_cast<uint8_t>(WinFg + 16 * WinBg));
  // Comes last, so that it works on the new window and colours.
  run_time_.ClrScr();
}

// The record must come from OpenWindow and not have been closed since, because the buffer is read
// and released here.
void WindowModule::CloseWindow(WindowRecord& Win) {
  pc::Bus& bus = run_time_.bus();
  const auto width = static_cast<uint16_t>(Win.Right - Win.Left + 1);
  const uint16_t row_bytes = static_cast<uint16_t>(width * 2);
  for (int r = Win.Top; r <= Win.Bottom; ++r) {
    const std::byte* from = Win.Buffer + (r - Win.Top) * row_bytes;
    const pc::FarAddr to = VideoBase + CellOffset(Win.Left, r);
    for (uint16_t i = 0; i < row_bytes; ++i)
      bus.WriteByte(to + i, std::to_integer<uint8_t>(from[i]));
  }
  run_time_.set_text_attr(Win.PrevAttr);
  // The corner words go back as they were; setting the window the usual way
  // would move the cursor.
  run_time_.set_window(
      runtime::RunTime::WindowCorners{Win.PrevWindowTopLeft, Win.PrevWindowBottomRight});
  // Follows the corners because the saved position counts from the old window's corner, not from
  // the screen's.
  run_time_.GotoXY(Win.PrevCursorCol, Win.PrevCursorRow);
  // The size must be the one the buffer was allocated with, which is why the record keeps it.
  run_time_.heap().Release(Win.Buffer, Win.BufferSize);
  Win.Buffer = nullptr;
}

// The corners given here are those of the frame, not of the interior. The monochrome test is made
// here as well, so a direct call gets the same colours; after OpenWindow it changes nothing.
void WindowModule::DrawWindowFrame(uint8_t Style, uint8_t X1, uint8_t Y1, uint8_t X2, uint8_t Y2,
                                   uint8_t WinFg, uint8_t WinBg, uint8_t TitleFg, uint8_t TitleBg,
                                   std::string_view Title) {
  const Line title(Title);
  pc::Bus& bus = run_time_.bus();
  if (VideoSeg(bus) == pc::video::kMonoSegment) {
    ToMonochrome(WinFg, WinBg);
    ToMonochrome(TitleFg, TitleBg);
  }
  const int frame_width = X2 - X1 + 1;

  if (Style == 1 || Style == 2) {
    // Each edge row: a blank, a corner, the line, a corner, a blank.
    const auto edge = [&](FramePart first, FramePart last) {
      Line row;
      row.push_back(' ');
      row.push_back(static_cast<char>(FrameChar(first, Style)));
      // Two blanks and two corners take four cells: a frame 64 wide has 60 line characters.
      Repeat(row, FrameChar(FramePart::kHorizontal, Style), frame_width - 4);
      row.push_back(static_cast<char>(FrameChar(last, Style)));
      row.push_back(' ');
      return row;
    };
    VideoWrite(bus, X1, Y1, WinFg, WinBg, edge(FramePart::kTopLeft, FramePart::kTopRight));
    VideoWrite(bus, X1, Y2, WinFg, WinBg, edge(FramePart::kBottomLeft, FramePart::kBottomRight));
    Line side;
    side.push_back(' ');
    side.push_back(static_cast<char>(FrameChar(FramePart::kVertical, Style)));
    side.push_back(' ');
    for (int r = Y1 + 1; r <= Y2 - 1; ++r) {
      VideoWrite(bus, X1, static_cast<uint8_t>(r), WinFg, WinBg, side);
      // The side is three cells wide, so it starts at X2 - 2 to end on X2.
      VideoWrite(bus, static_cast<uint8_t>(X2 - 2), static_cast<uint8_t>(r), WinFg, WinBg, side);
    }
  } else {
    // This layout has no corners or outer blanks: plain rows above and below, and two blanks on
    // each side.
    Line edge;
    Repeat(edge, FrameChar(FramePart::kHorizontal, Style), frame_width);
    VideoWrite(bus, X1, Y1, WinFg, WinBg, edge);
    VideoWrite(bus, X1, Y2, WinFg, WinBg, edge);
    for (int r = Y1 + 1; r <= Y2 - 1; ++r) {
      VideoWrite(bus, X1, static_cast<uint8_t>(r), WinFg, WinBg, "  ");
      VideoWrite(bus, static_cast<uint8_t>(X2 - 1), static_cast<uint8_t>(r), WinFg, WinBg, "  ");
    }
  }

  // A title that does not fit is left out whole, never cut.
  const int length = static_cast<int>(title.size());
  // The limit is the frame's width less four, which keeps the title between the corners.
  if (length == 0 || length > X2 - X1 - 3) return;
  const int half = length > 1 ? length / 2 : 1;
  // For a frame from 8 to 71 and a title of 31 characters: 8 + 31 - 15 = 24, so it covers columns
  // 24 to 54 of the top edge drawn before.
  const int column = X1 + (X2 - X1) / 2 - half;
  VideoWrite(bus, static_cast<uint8_t>(column), Y1, TitleFg, TitleBg, title);
}

void WindowModule::ShadowCells(uint8_t column, uint8_t row, uint8_t count) {
  pc::Bus& bus = run_time_.bus();
  const uint16_t segment = VideoSeg(bus);
  uint16_t offset = CellOffset(column, row);
  for (int i = 0; i < count; ++i) {
    const pc::FarAddr attr_at{segment, static_cast<uint16_t>(offset + 1)};
    // Keeps the character and the low three foreground bits, dropping brightness and background:
    // 1Eh becomes 06h, dark on black.
    bus.WriteByte(attr_at, static_cast<uint8_t>(bus.ReadByte(attr_at) & 0x07));
    offset = static_cast<uint16_t>(offset + 2);
  }
}

}  // namespace orderform::screen
