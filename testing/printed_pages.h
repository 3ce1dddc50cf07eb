// A printed PDF read back as a person would read the sheet: poppler's
// pdftotext gives each word's box, and each word is put back at the column
// and line of a text printer (10 characters and 6 lines an inch, the first
// column 18 points in, the first line at the top), so that a test sees the
// form's lines, leading blanks included, exactly where they were printed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testlib {

struct PrintedPage {
  double width_pt = 0;
  double height_pt = 0;
  std::vector<std::string> lines;  // without trailing blanks or trailing empty lines
};

struct PrintedPdf {
  std::string error;  // why it could not be read; empty when it was
  std::vector<PrintedPage> pages;
  std::string fonts;  // pdffonts' table
};

// Maps the codes of a font without a ToUnicode table (what pdftotext then
// gives: the glyph numbers) back to characters.
using GlyphCodes = std::map<char32_t, char32_t>;

// Reads `path` with pdftotext -bbox and pdffonts.
PrintedPdf ReadPrintedPdf(const std::string& path, const GlyphCodes* glyphs = nullptr);

// The glyph numbers of the printable ASCII characters in the font that
// fontconfig gives for "monospace", which CUPS's text filter embeds
// without a ToUnicode table (through cairo, loaded by name).
GlyphCodes MonospaceGlyphCodes();

// A page drawn at 72 dots an inch, a pixel a point, in shades of grey.
struct Raster {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> grey;  // a byte a pixel, row by row; 0 is black
};

// The pages of a PDF (poppler's pdftoppm) or PostScript file (ghostscript)
// drawn; `error` says why none could be.
std::vector<Raster> DrawPages(const std::string& path, bool postscript, std::string& error);

// Where a page has ink on each line of the text printer: the line (from 0)
// to the first and last column of dark pixels, in points from the left.
using InkLines = std::map<int, std::pair<int, int>>;
InkLines InkOf(const Raster& page);

// `lines` as pdftotext reads them in a font without a ToUnicode table: a
// character whose glyph number is a code of white space (tab to carriage
// return, blank) reads as a blank.
std::vector<std::string> AsReadWith(const std::vector<std::string>& lines,
                                    const GlyphCodes& glyphs);

// The order form's lines as a page shows them: without line ends, the
// final form feed, trailing blanks and trailing empty lines.
std::vector<std::string> FormAsPrinted(const std::string& form_bytes);

// Whether `program` is on the PATH.
bool HaveProgram(const std::string& program);

// Standard output of a shell command, and its exit status through `status`.
std::string CommandOutput(const std::string& command, int* status = nullptr);

}  // namespace testlib
