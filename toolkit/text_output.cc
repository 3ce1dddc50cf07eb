// Text straight into video memory: plain and coloured texts, frames, and
// texts centred in a width.
#include "toolkit/toolkit.h"

namespace toolkit {
namespace {

struct FrameChars {
  uint8_t top_left;
  uint8_t top_right;
  uint8_t bottom_left;
  uint8_t bottom_right;
  uint8_t horizontal;
  uint8_t vertical;
};

// clang-format off
constexpr FrameChars kFrames[] = {
  // TL    TR    BL    BR    horiz vert
  {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3},  // style 1, single line
  {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA},  // style 2, double line
};
// clang-format on

constexpr size_t kMaxPutText = 80;

// The background takes the high four bits: foreground 14 on background 1 gives 14 + 16 * 1 = 30,
// or 1Eh.
uint8_t AttrOf(int foreground, int background) {
  return static_cast<uint8_t>(foreground + 16 * background);
}

}  // namespace

// Writes character bytes only, so the cells keep the attributes they already had.
void Toolkit::PutText(int column, int row, std::string_view text) {
  int cell = (row - 1) * kColumns + (column - 1);
  // The cell number runs on past column 80, so a text that starts at column 79 continues on the
  // next row after two characters.
  for (size_t i = 0; i < text.size() && i < kMaxPutText; ++i, ++cell) {
    // Skips rather than stops, so a text that starts before cell 0 still shows its tail: column -1
    // in row 1 is cell -2, and the third character lands in cell 0.
    if (cell < 0 || cell >= LastCell()) continue;
    WriteChar(cell, static_cast<uint8_t>(text[i]));
  }
}

void Toolkit::PutColouredText(int column, int row, int foreground, int background,
                              std::string_view text) {
  const uint16_t attr = static_cast<uint16_t>(AttrOf(foreground, background) << 8);
  int cell = (row - 1) * kColumns + (column - 1);
  for (size_t i = 0; i < text.size() && i < kMaxPutText; ++i, ++cell) {
    if (cell < 0 || cell >= LastCell()) continue;
    // The cast keeps a character above 7Fh from being sign-extended over the attribute in the high
    // byte.
    WriteCell(cell, static_cast<uint16_t>(attr | static_cast<uint8_t>(text[i])));
  }
}

void Toolkit::DrawFrame(int left, int top, int right, int bottom, int foreground, int background,
                        int style) {
  // Any style other than 1 draws double lines.
  const FrameChars& f = kFrames[style == 1 ? 0 : 1];
  const uint16_t attr = static_cast<uint16_t>(AttrOf(foreground, background) << 8);
  auto put = [&](int column, int row, uint8_t ch) {
    // Clips by column and row, not by cell number, so a frame reaching past the right edge loses
    // that part instead of wrapping to the next row.
    if (column < 1 || column > kColumns || row < 1 || row > screen_rows_) return;
    WriteCell((row - 1) * kColumns + (column - 1), static_cast<uint16_t>(attr | ch));
  };
  for (int column = left + 1; column < right; ++column) {
    put(column, top, f.horizontal);
    put(column, bottom, f.horizontal);
  }
  for (int row = top + 1; row < bottom; ++row) {
    put(left, row, f.vertical);
    put(right, row, f.vertical);
  }
  put(left, top, f.top_left);
  put(right, top, f.top_right);
  put(left, bottom, f.bottom_left);
  put(right, bottom, f.bottom_right);
}

LineText Toolkit::CentreText(std::string_view text, int width, char fill) {
  LineText out;
  if (width <= 0) return out;
  const size_t w = static_cast<size_t>(width);
  if (text.size() <= w) {
    // An odd leftover goes after the text: 5 characters in a width of 10 get 2 fills before and 3
    // after.
    const size_t before = (w - text.size()) / 2;
    for (size_t i = 0; i < before; ++i) out.push_back(fill);
    out.append(text);
    while (out.size() < w && out.size() < LineText::capacity()) out.push_back(fill);
  } else {
    // A text that is too long keeps its middle: 10 characters in a width of 5 keep those at
    // indexes 2 to 6.
    out.assign(text.substr((text.size() - w) / 2, w));
  }
  return out;
}

}  // namespace toolkit
