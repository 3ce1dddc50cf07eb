/*
 * Turns a captured terminal screen into a grid of host cells, and that grid into the 80 x 25
 * character and attribute pairs of a PC text screen. ParseTmuxPane walks the capture once,
 * carrying a Pen that SGR sequences change and that each stored character copies. PcCellsOf then
 * looks cells up through HostPane::At and reduces their text to code page 437 and their colours to
 * a PC attribute. The pen lasts across the lines of one capture, since a newline does not reset
 * it; nothing is kept between calls.
 */
#include "term/host/host_pane.h"

#include <algorithm>
#include <array>
#include <optional>

#include "messages/utf8.h"
#include "pc/cp437.h"
#include "pc/palette.h"
#include "term/look/glyphs.h"

namespace term {
namespace {

constexpr int kPcColumns = 80;
constexpr int kPcRows = 25;

// Both ends belong to the range.
struct Range {
  char32_t first;
  char32_t last;
};

// Characters that take no cell of their own: combining marks, zero-width
// spaces and joiners, variation selectors.
constexpr std::array<Range, 9> kZeroWidth = {{
    {0x0300, 0x036F},
    {0x0483, 0x0489},
    {0x0591, 0x05BD},
    {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},
    {0x20D0, 0x20FF},
    {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},
}};

// East Asian wide and full-width characters (and the emoji terminals draw wide).
constexpr std::array<Range, 17> kWide = {{
    {0x1100, 0x115F},
    {0x231A, 0x231B},
    {0x2329, 0x232A},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF},
    {0x20000, 0x3FFFD},
}};

template <size_t N>
bool In(const std::array<Range, N>& ranges, char32_t cp) {
  for (const Range& r : ranges) {
    if (cp >= r.first && cp <= r.last) return true;
  }
  return false;
}

// The SGR state while a capture is read.
struct Pen {
  // These defaults are also what SGR 0 goes back to, as ApplySgr assigns a fresh Pen.
  int fg = kDefaultColour;
  int bg = kDefaultColour;
  uint8_t flags = 0;
};

// The parameters of an SGR sequence (';' or ':' between them, an empty one
// 0), at most v.size(): how many.
size_t SgrParameters(std::string_view params, std::array<int, 16>& v) {
  size_t count = 0;
  // -1 marks a parameter without digits so far, stored as 0: "1;;31" gives 1, 0, 31. An empty
  // string gives a single 0, which is how ESC [ m resets the pen.
  int current = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      current = (current < 0 ? 0 : current) * 10 + (c - '0');
      // Capped at each digit, so that a long run of digits cannot overflow the int.
      if (current > 100000) current = 100000;
    } else if (c == ';' || c == ':') {
      if (count < v.size()) v[count++] = current < 0 ? 0 : current;
      current = -1;
    }
  }
  // No separator follows the last parameter, so it is stored here; past 16 it is dropped like the
  // others.
  if (count < v.size()) v[count++] = current < 0 ? 0 : current;
  return count;
}

// The attributes an SGR parameter turns on or off.
struct SgrFlag {
  int parameter;
  uint8_t flags;
  bool on;
};
// Codes that turn attributes off may clear more than one bit: 22 ends both bold and dim, and 25
// ends either kind of blink.
constexpr SgrFlag kSgrFlags[] = {
    {1, HostCell::kBold, true},        {2, HostCell::kDim, true},
    {3, HostCell::kItalic, true},      {4, HostCell::kUnderline, true},
    {5, HostCell::kBlink, true},       {6, HostCell::kBlink, true},
    {7, HostCell::kReverse, true},     {8, HostCell::kInvisible, true},
    {9, HostCell::kStrike, true},      {22, HostCell::kBold | HostCell::kDim, false},
    {23, HostCell::kItalic, false},    {24, HostCell::kUnderline, false},
    {25, HostCell::kBlink, false},     {27, HostCell::kReverse, false},
    {28, HostCell::kInvisible, false}, {29, HostCell::kStrike, false},
};

// The colour of 38 or 48 at v[i]: an index (5;N) or a direct one (2;R;G;B).
// Steps `i` over the parameters it took; false when none was given.
bool ExtendedColour(const std::array<int, 16>& v, size_t count, size_t& i, int& colour) {
  // The caller has checked that i + 1 is below `count`. With 38;5;196 and i at 0, the colour is
  // 196 and i ends at 2, from where the caller's loop steps to the next parameter.
  if (v[i + 1] == 5 && i + 2 < count) {
    colour = std::clamp(v[i + 2], 0, 255);
    i += 2;
    return true;
  }
  if (v[i + 1] == 2 && i + 4 < count) {
    colour = kRgb | (std::clamp(v[i + 2], 0, 255) << 16) | (std::clamp(v[i + 3], 0, 255) << 8) |
             std::clamp(v[i + 4], 0, 255);
    i += 4;
    return true;
  }
  // The mode number is stepped over even without a colour, or a cut-off 38;5 would have its 5 read
  // as blink.
  i += 1;
  return false;
}

void ApplySgr(std::string_view params, Pen& pen) {
  std::array<int, 16> v{};
  const size_t count = SgrParameters(params, v);
  for (size_t i = 0; i < count; ++i) {
    const int p = v[i];
    const auto flag = std::find_if(std::begin(kSgrFlags), std::end(kSgrFlags),
                                   [p](const SgrFlag& f) { return f.parameter == p; });
    if (p == 0) {
      pen = Pen{};
    } else if (flag != std::end(kSgrFlags)) {
      pen.flags =
          static_cast<uint8_t>(flag->on ? pen.flags | flag->flags : pen.flags & ~flag->flags);
    } else if (p >= 30 && p <= 37) {
      pen.fg = p - 30;
    } else if (p == 39) {
      pen.fg = kDefaultColour;
    } else if (p >= 40 && p <= 47) {
      pen.bg = p - 40;
    } else if (p == 49) {
      pen.bg = kDefaultColour;
    } else if (p >= 90 && p <= 97) {
      pen.fg = p - 90 + 8;
    } else if (p >= 100 && p <= 107) {
      pen.bg = p - 100 + 8;
    } else if ((p == 38 || p == 48) && i + 1 < count) {
      int colour = kDefaultColour;
      // Without a complete colour the pen keeps the one it had.
      if (ExtendedColour(v, count, i, colour)) (p == 38 ? pen.fg : pen.bg) = colour;
    }
  }
}

// The PC attribute of a host cell.
uint8_t PcAttr(const HostCell& cell) {
  int f = PcColourOf(cell.fg, 7);
  int b = PcColourOf(cell.bg, 0);
  // Reverse is applied before bold, so that bold brightens the colour the character ends up with:
  // default colours reversed give 70h, and 78h with bold.
  if ((cell.flags & HostCell::kReverse) != 0) std::swap(f, b);
  if ((cell.flags & HostCell::kBold) != 0 && f < 8) f += 8;
  const bool blink = (cell.flags & HostCell::kBlink) != 0;
  // The background keeps only three bits, because bit 7 of the attribute is blink; a bright
  // background becomes its dark counterpart.
  return static_cast<uint8_t>((f & 0x0F) | ((b & 0x07) << 4) | (blink ? 0x80 : 0));
}

// The first code point of a cell's UTF-8 text.
char32_t FirstCodePoint(const std::string& text) {
  size_t length = 0;
  // CodePointAt needs a position inside the text, so empty text is answered here.
  return text.empty() ? U' ' : CodePointAt(text, 0, length);
}

// The two code page 437 cells that stand for a wide character.
std::array<uint8_t, 2> WideStandIns(char32_t cp) {
  // Full-width forms lie FEE0h above their ASCII characters: FF21h gives 41h, 'A', followed by a
  // space for the second cell.
  if (cp >= 0xFF01 && cp <= 0xFF5E)
    return {static_cast<uint8_t>(cp - 0xFEE0), ' '};  // full-width ASCII
  if (cp == 0x3000) return {' ', ' '};                // the ideographic space
  return {'?', '?'};
}

uint8_t PcChar(char32_t cp) {
  if (cp == U' ') return ' ';
  if (const std::optional<uint8_t> b = pc::cp437::FromUnicode(cp)) return *b;
  return '?';
}

}  // namespace

char32_t CodePointAt(std::string_view text, size_t at, size_t& length) {
  const messages::Utf8Decoded decoded = messages::DecodeUtf8Whole(text, at);
  length = decoded.length;
  return decoded.status == messages::Utf8Status::kChar ? decoded.code_point : U'?';
}

const HostCell* HostPane::At(int col, int row) const {
  if (col < 0 || row < 0 || col >= columns || row >= rows) return nullptr;
  // The column had to be checked on its own, since one past the edge would index into the next
  // row. The size check below covers a pane whose `cells` holds fewer than its dimensions say.
  const size_t at =
      static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(col);
  return at < cells.size() ? &cells[at] : nullptr;
}

int CellWidth(char32_t cp) {
  if (In(kZeroWidth, cp)) return 0;
  if (In(kWide, cp)) return 2;
  return 1;
}

int NearestPcColour(int red, int green, int blue) {
  int best = 0;
  long best_distance = -1;
  for (int i = 0; i < 16; ++i) {
    const pc::Rgb& p = pc::kTextPalette[static_cast<size_t>(i)];
    const long dr = red - p.r;
    const long dg = green - p.g;
    const long db = blue - p.b;
    // Squared differences weighted 3, 4 and 2, so green counts most. The comparison is strict: on
    // a tie the lower colour number stays.
    const long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    if (best_distance < 0 || d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

void Xterm256Rgb(int index, int& red, int& green, int& blue) {
  if (index >= 232) {
    red = green = blue = 8 + (index - 232) * 10;
    return;
  }
  // Needs an index of 16 or more, or the table would be read outside its bounds. Index 196 gives
  // 180: 180 / 36 is 5, the other two digits are 0, so the colour is 255, 0, 0.
  const int i = index - 16;
  constexpr std::array<int, 6> kLevels = {0, 95, 135, 175, 215, 255};
  red = kLevels[static_cast<size_t>(i / 36)];
  green = kLevels[static_cast<size_t>(i / 6 % 6)];
  blue = kLevels[static_cast<size_t>(i % 6)];
}

int PcColourOf(int colour, int otherwise) {
  // Tested before the kRgb bit, because -1 has that bit set too.
  if (colour < 0) return otherwise;
  if ((colour & kRgb) != 0) {
    return NearestPcColour((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
  }
  if (colour < 16) return AnsiColour(colour);  // the swap is its own inverse
  int r = 0;
  int g = 0;
  int b = 0;
  Xterm256Rgb(colour, r, g, b);
  return NearestPcColour(r, g, b);
}

HostPane ParseTmuxPane(std::string_view capture, int columns, int rows) {
  HostPane pane;
  pane.columns = std::max(columns, 0);
  pane.rows = std::max(rows, 0);
  // Every cell starts as a blank in default colours, which is what short or missing lines leave
  // behind.
  pane.cells.assign(static_cast<size_t>(pane.columns) * static_cast<size_t>(pane.rows), HostCell{});
  Pen pen;
  int row = 0;
  int col = 0;
  size_t i = 0;
  // Does no bounds check: the loop condition keeps the row inside the pane, and each use below
  // checks the column first.
  const auto cell = [&pane](int c, int r) -> HostCell& {
    return pane
        .cells[static_cast<size_t>(r) * static_cast<size_t>(pane.columns) + static_cast<size_t>(c)];
  };
  while (i < capture.size() && row < pane.rows) {
    const uint8_t c = static_cast<uint8_t>(capture[i]);
    if (c == '\n') {
      ++row;
      col = 0;
      ++i;
      continue;
    }
    if (c == 0x1B) {
      // ESC [ params final: only SGR ('m') matters; other sequences are dropped.
      if (i + 1 < capture.size() && capture[i + 1] == '[') {
        size_t j = i + 2;
        while (j < capture.size() && static_cast<uint8_t>(capture[j]) >= 0x20 &&
               static_cast<uint8_t>(capture[j]) <= 0x3F) {
          ++j;
        }
        if (j < capture.size() && capture[j] == 'm') {
          // For ESC [ 31 m the substring is "31", without the bracket and the final byte.
          ApplySgr(capture.substr(i + 2, j - i - 2), pen);
        }
        // A sequence cut off by the end of the capture puts i past the end, which just ends the
        // loop.
        i = j + 1;
      } else if (i + 1 < capture.size() && capture[i + 1] == ']') {
        // OSC (hyperlinks): up to BEL or ESC backslash.
        size_t j = i + 2;
        while (j < capture.size() && capture[j] != '\a' &&
               !(capture[j] == 0x1B && j + 1 < capture.size() && capture[j + 1] == '\\')) {
          ++j;
        }
        i = j < capture.size() && capture[j] == '\a' ? j + 1 : j + 2;
      } else {
        i += 2;
      }
      continue;
    }
    // One character, UTF-8.
    size_t length = 1;
    const char32_t cp = CodePointAt(capture, i, length);
    // A '?' from a lead byte of 80h or more stands for a malformed sequence; its raw bytes must
    // not get into the cell's text. A typed '?' is byte 3Fh and passes as it is.
    const std::string_view bytes =
        (cp == U'?' && c >= 0x80) ? std::string_view("?") : capture.substr(i, length);
    i += length;
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) continue;  // no cell
    const int width = CellWidth(cp);
    if (width == 0) {
      // A combining mark joins the character before it.
      if (col > 0 && col <= pane.columns) {
        HostCell& base = cell(col - 1, row);
        // Empty text marks the right half of a wide character, so the mark goes to the left half,
        // one cell further back.
        HostCell& head = base.text.empty() && col > 1 ? cell(col - 2, row) : base;
        head.text.append(bytes);
      }
      continue;
    }
    // A wide character with only the last column left is not stored at all, but col still advances
    // below, so what follows on the line is dropped too.
    if (col + width <= pane.columns) {
      HostCell& here = cell(col, row);
      here.text.assign(bytes);
      here.wide = width == 2;
      here.fg = pen.fg;
      here.bg = pen.bg;
      here.flags = pen.flags;
      if (width == 2) {
        HostCell& right = cell(col + 1, row);
        // The right half takes the same colours and flags, so that both halves get the same PC
        // attribute later; its empty text tells it from a blank.
        right = here;
        right.text.clear();
        right.wide = false;
      }
    }
    col += width;
  }
  return pane;
}

std::vector<uint8_t> PcCellsOf(const HostPane& pane, int origin_col, int origin_row) {
  std::vector<uint8_t> cells(static_cast<size_t>(kPcColumns * kPcRows * 2));
  for (int row = 0; row < kPcRows; ++row) {
    for (int col = 0; col < kPcColumns; ++col) {
      const size_t at = static_cast<size_t>((row * kPcColumns + col) * 2);
      const HostCell* h = pane.At(origin_col + col, origin_row + row);
      // The region may reach past the pane: such cells become spaces in attribute 07h.
      if (h == nullptr) {
        cells[at] = ' ';
        cells[at + 1] = 0x07;
        continue;
      }
      uint8_t ch = ' ';
      if (h->wide) {
        ch = WideStandIns(FirstCodePoint(h->text))[0];
      } else if (h->text.empty()) {
        // Looked up in the pane rather than in the region, so a region that starts on the right
        // half of a wide character still finds its left half.
        const HostCell* left = pane.At(origin_col + col - 1, origin_row + row);
        ch = left != nullptr && left->wide ? WideStandIns(FirstCodePoint(left->text))[1] : ' ';
      } else {
        ch = PcChar(FirstCodePoint(h->text));
      }
      cells[at] = ch;
      cells[at + 1] = PcAttr(*h);
    }
  }
  return cells;
}

}  // namespace term
