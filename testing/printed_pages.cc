/*
 * Turns printed output back into something a test can compare: lines of text, or the places with
 * ink. Outside programs read or draw the file through CommandOutput, and the margins and pitches
 * of paper/text_sheets.h turn positions on the page into lines and columns. ReadPrintedPdf and
 * FormAsPrinted both fill a grid with Put and trim it with Finished, so that what was read and
 * what was expected have the same form. MonospaceGlyphCodes and AsReadWith serve PDFs whose text
 * reads as glyph numbers instead of characters.
 */
#include "testing/printed_pages.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <utility>

#include "paper/cairo_library.h"
#include "paper/text_sheets.h"
#include "pc/cp437.h"

namespace testlib {
namespace {

// Makes one shell word of the text. A single quote can't stand inside single quotes, so they are
// closed, an escaped one is added and they are opened again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The value of `name="..."` in an element's text.
double Attribute(const std::string& element, const std::string& name) {
  // The blank before the name keeps a longer name with the same ending from matching. The 3 added
  // below steps over that blank, the = and the quote, and atof stops at the closing quote. A
  // missing attribute counts as 0.
  const size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return 0;
  return std::atof(element.c_str() + at + name.size() + 3);
}

std::string Unescaped(const std::string& text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  // One pass, so what a replacement makes isn't read again: &amp;lt; becomes &lt; and not <.
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    for (const auto& [entity, replacement] : kEntities) {
      if (text.compare(i, entity.size(), entity) == 0) {
        ch = replacement;
        // One less than the entity's length, because the loop adds the last step itself.
        i += entity.size() - 1;
        break;
      }
    }
    out += ch;
  }
  return out;
}

// UTF-8 to code points; a bad byte stands for itself.
std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int length = b < 0x80         ? 1
                       : (b >> 5) == 6  ? 2
                       : (b >> 4) == 14 ? 3
                       : (b >> 3) == 30 ? 4
                                        : 1;
    // The mask drops the length bits of the first byte: 1Fh for two bytes, 0Fh for three, 07h for
    // four. C3h A9h gives 3, then 3 * 64 + 29h = E9h.
    char32_t cp = length == 1 ? b : b & (0x7F >> length);
    // A character cut off by the end of the text is made from the bytes that are there.
    for (int k = 1; k < length && i + static_cast<size_t>(k) < utf8.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]) & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<size_t>(length);
  }
  return out;
}

// Grows the grid as needed and fills the gap with blanks, so words may come in any order. A second
// character at the same place replaces the first.
void Put(std::vector<std::u32string>& grid, size_t line, size_t column, char32_t ch) {
  if (grid.size() <= line) grid.resize(line + 1);
  std::u32string& row = grid[line];
  if (row.size() <= column) row.resize(column + 1, U' ');
  row[column] = ch;
}

// Drops blanks at the ends of lines and empty lines at the end of the page. Empty lines between
// others stay, so the line numbers hold.
std::vector<std::string> Finished(const std::vector<std::u32string>& grid) {
  std::vector<std::string> lines;
  for (const std::u32string& row : grid) {
    std::string line;
    for (char32_t ch : row) pc::cp437::AppendCodePointUtf8(line, ch);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// A binary PGM picture (P5, 255 shades), comments in its head allowed.
bool ReadPgm(const std::string& path, Raster& page) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  in >> magic;
  int numbers[3] = {};
  for (int& number : numbers) {
    in >> std::ws;
    // A comment may stand before each of the three numbers: width, height and the greatest shade.
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> number;
  }
  // Sizes of 0 or less must be refused before the resize below, where a negative one would turn
  // into a huge size_t.
  if (!in || magic != "P5" || numbers[0] <= 0 || numbers[1] <= 0 || numbers[2] != 255) return false;
  in.get();  // the one blank before the pixels
  page.width = numbers[0];
  page.height = numbers[1];
  page.grey.resize(static_cast<size_t>(page.width) * static_cast<size_t>(page.height));
  in.read(reinterpret_cast<char*>(page.grey.data()),
          static_cast<std::streamsize>(page.grey.size()));
  // A file with too few pixels is refused; bytes after the last pixel aren't looked at.
  return static_cast<size_t>(in.gcount()) == page.grey.size();
}

// Takes what cairo writes for the PDF surface and drops it. It reports success so that the surface
// doesn't go into an error state.
paper::CairoStatus Discard(void*, const unsigned char*, unsigned int) {
  return paper::kCairoSuccess;
}

}  // namespace

// Gives what the command wrote to its standard output; callers who want its messages too add 2>&1.
// The status is the exit code, or -1 when the pipe couldn't be opened or the command didn't end by
// itself. `status` may be null.
std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (status != nullptr) *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int ended = pclose(pipe);
  if (status != nullptr) *status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
  return out;
}

bool HaveProgram(const std::string& program) {
  int status = 0;
  CommandOutput("command -v " + Quoted(program) + " >/dev/null 2>&1", &status);
  return status == 0;
}

// Walks the elements of pdftotext's output in order and puts each word into the current page's
// grid by its box. With `glyphs`, the characters read are taken as glyph numbers and looked up,
// and an unknown one becomes U+FFFD; with null they stay as read.
PrintedPdf ReadPrintedPdf(const std::string& path, const GlyphCodes* glyphs) {
  PrintedPdf pdf;
  int status = 0;
  const std::string boxes = CommandOutput("pdftotext -bbox " + Quoted(path) + " - 2>&1", &status);
  if (status != 0) {
    pdf.error = "pdftotext -bbox failed: " + boxes;
    return pdf;
  }
  std::vector<std::u32string> grid;
  size_t at = 0;
  // Called at the start of each page and once after the last, so it closes the page before. At the
  // first page there is none yet, and it just clears the grid.
  const auto finish_page = [&] {
    if (!pdf.pages.empty()) pdf.pages.back().lines = Finished(grid);
    grid.clear();
  };
  for (;;) {
    const size_t open = boxes.find('<', at);
    if (open == std::string::npos) break;
    const size_t close = boxes.find('>', open);
    if (close == std::string::npos) break;
    const std::string element = boxes.substr(open, close - open + 1);
    at = close + 1;
    if (element.starts_with("<page ")) {
      finish_page();
      pdf.pages.push_back(
          PrintedPage{Attribute(element, "width"), Attribute(element, "height"), {}});
    } else if (element.starts_with("<word ") && !pdf.pages.empty()) {
      const size_t end = boxes.find("</word>", at);
      if (end == std::string::npos) break;
      std::u32string text = CodePoints(Unescaped(boxes.substr(at, end - at)));
      at = end;
      if (glyphs != nullptr) {
        for (char32_t& ch : text) {
          const auto found = glyphs->find(ch);
          ch = found != glyphs->end() ? found->second : U'\uFFFD';
        }
      }
      const double x = Attribute(element, "xMin");
      const double middle = (Attribute(element, "yMin") + Attribute(element, "yMax")) / 2;
      const long column = std::lround((x - paper::kLeftMarginPt) / paper::kColumnPt);
      const long line =
          static_cast<long>(std::floor((middle - paper::kTopMarginPt) / paper::kLinePt));
      if (column < 0 || line < 0) {
        pdf.error = "a word outside the text printer's lines and columns at x " +
                    std::to_string(x) + ", y " + std::to_string(middle);
        return pdf;
      }
      for (size_t i = 0; i < text.size(); ++i) {
        // One character a column, which holds because the text printer's columns are of one width.
        Put(grid, static_cast<size_t>(line), static_cast<size_t>(column) + i, text[i]);
      }
    }
  }
  finish_page();
  pdf.fonts = CommandOutput("pdffonts " + Quoted(path) + " 2>&1");
  return pdf;
}

GlyphCodes MonospaceGlyphCodes() {
  // Stays empty when cairo can't be had. Otherwise it maps the glyph's number to the character,
  // for printable ASCII.
  GlyphCodes codes;
  const paper::CairoLibrary* c = paper::Cairo();
  if (c == nullptr) return codes;
  paper::CairoSurface* surface = c->pdf_surface_create_for_stream(&Discard, nullptr, 100, 100);
  paper::CairoContext* cr = c->create(surface);
  c->select_font_face(cr, "monospace", paper::kCairoFontSlantNormal, paper::kCairoFontWeightNormal);
  for (char ch = ' '; ch <= '~'; ++ch) {
    paper::CairoGlyph* glyphs = nullptr;
    int count = 0;
    // The position 0, 0 is of no matter, as just the glyph's index is used. A character that
    // doesn't give exactly one glyph is left out.
    if (c->scaled_font_text_to_glyphs(c->get_scaled_font(cr), 0, 0, &ch, 1, &glyphs, &count,
                                      nullptr, nullptr, nullptr) == paper::kCairoSuccess &&
        count == 1) {
      codes[static_cast<char32_t>(glyphs[0].index)] = static_cast<char32_t>(ch);
    }
    c->glyph_free(glyphs);
  }
  c->destroy(cr);
  c->surface_finish(surface);
  c->surface_destroy(surface);
  return codes;
}

std::vector<Raster> DrawPages(const std::string& path, bool postscript, std::string& error) {
  std::vector<Raster> pages;
  // An array and not a pointer to a literal, because mkdtemp writes the folder's real name over
  // the X's.
  char folder[] = "/tmp/drawn-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    error = "no folder for the pictures";
    return pages;
  }
  const std::string out = std::string(folder) + "/page";
  // Both programs draw at 72 dots an inch, so that a pixel is a point. InkOf counts on this when
  // it measures pixels with margins given in points.
  const std::string command =
      postscript ? "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -o " + Quoted(out) +
                       "-%d.pgm " + Quoted(path) + " 2>&1"
                 : "pdftoppm -r 72 -gray " + Quoted(path) + " " + Quoted(out) + " 2>&1";
  int status = 0;
  const std::string said = CommandOutput(command, &status);
  if (status != 0) error = command + " failed: " + said;
  // Pages in their order: gs numbers them page-1.pgm, pdftoppm page-1.pgm (or page-01.pgm).
  const std::string listing = CommandOutput("ls " + Quoted(folder) + " | sort -t- -k2 -n");
  // The names were sorted by the number after the dash, as plain ls order would put page-10 before
  // page-2.
  size_t at = 0;
  // Skipped when the drawing failed. A picture that can't be read ends the loop, and the pages
  // before it are still returned along with the error.
  while (error.empty() && at < listing.size()) {
    const size_t end = listing.find('\n', at);
    const std::string name = listing.substr(at, end - at);
    at = end == std::string::npos ? listing.size() : end + 1;
    if (name.empty()) continue;
    Raster page;
    if (!ReadPgm(std::string(folder) + "/" + name, page)) {
      error = "not a grey picture: " + name;
    } else {
      pages.push_back(std::move(page));
    }
  }
  // Reached after errors too, so the folder doesn't stay behind.
  CommandOutput("rm -rf " + Quoted(folder));
  return pages;
}

// Gives, for each line with ink, its leftmost and rightmost dark pixel; a line without ink has no
// entry.
InkLines InkOf(const Raster& page) {
  // Darker than a light grey: the thin edge of an underscore that one
  // renderer smooths and another does not is ink in both.
  constexpr uint8_t kInk = 200;
  InkLines ink;
  for (int y = 0; y < page.height; ++y) {
    const int line = static_cast<int>(std::floor((y + 0.5 - paper::kTopMarginPt) / paper::kLinePt));
    for (int x = 0; x < page.width; ++x) {
      if (page.grey[static_cast<size_t>(y) * static_cast<size_t>(page.width) +
                    static_cast<size_t>(x)] >= kInk) {
        continue;
      }
      const auto [it, added] = ink.try_emplace(line, x, x);
      if (!added) {
        it->second.first = std::min(it->second.first, x);
        it->second.second = std::max(it->second.second, x);
      }
    }
  }
  return ink;
}

// Changes expected lines to what a reader of glyph numbers can see: a character whose glyph number
// is the code of a blank, such as 10 or 32, comes back as a blank.
std::vector<std::string> AsReadWith(const std::vector<std::string>& lines,
                                    const GlyphCodes& glyphs) {
  std::vector<std::string> read;
  for (const std::string& line : lines) {
    std::string out;
    for (char ch : line) {
      char32_t code = 0;
      // The map goes from glyph to character, so it is searched for the character. One without a
      // glyph keeps the code 0 and stays as it is.
      for (const auto& [glyph, character] : glyphs) {
        if (character == static_cast<unsigned char>(ch)) code = glyph;
      }
      const bool blank = (code >= 9 && code <= 13) || code == 32;
      out += blank ? ' ' : ch;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    read.push_back(out);
  }
  while (!read.empty() && read.back().empty()) read.pop_back();
  return read;
}

// Plays the printer: CR goes back to the first column, LF also goes down a line, and a form feed
// moves nothing, so the whole form lands in one grid.
std::vector<std::string> FormAsPrinted(const std::string& form_bytes) {
  std::vector<std::u32string> grid;
  size_t line = 0;
  size_t column = 0;
  for (char c : form_bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      ++line;
      column = 0;
    } else if (c != '\f') {
      // A blank moves on without printing, so what is already there stays when a line is printed
      // over: "AB", CR, " C" gives "AC".
      if (c != ' ') Put(grid, line, column, static_cast<unsigned char>(c));
      ++column;
    }
  }
  return Finished(grid);
}

}  // namespace testlib
