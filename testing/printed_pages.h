// A printed PDF read back as a person would read the sheet: poppler's
// pdftotext gives each word's box, and each word is put back at the column
// and line of a text printer (10 characters and 6 lines an inch, the first
// column 18 points in, the first line at the top), so that a test sees the
// form's lines, leading blanks included, exactly where they were printed.
#pragma once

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

// The order form's lines as a page shows them: without line ends, the
// final form feed, trailing blanks and trailing empty lines.
std::vector<std::string> FormAsPrinted(const std::string& form_bytes);

// Whether `program` is on the PATH.
bool HaveProgram(const std::string& program);

// Standard output of a shell command, and its exit status through `status`.
std::string CommandOutput(const std::string& command, int* status = nullptr);

}  // namespace testlib
