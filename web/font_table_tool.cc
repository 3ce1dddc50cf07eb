// Build tool of the page (compiled for the build machine): writes the VGA
// font of the console fonts as the page's glyph table, 16 bytes a glyph.
//   font_table_tool OUT [FOLDER]   FOLDER defaults to the console fonts' folder
#include <cstdio>
#include <string>
#include <vector>

#include "picture/code_page_font.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: font_table_tool OUT [FOLDER]\n");
    return 2;
  }
  const picture::FontLoad load = argc == 3 ? picture::LoadVgaFont(argv[2]) : picture::LoadVgaFont();
  if (!load.ok) {
    std::fprintf(stderr, "font_table_tool: %s\n", load.error.c_str());
    return 1;
  }
  const std::vector<uint8_t> table = load.font.GlyphTable();
  FILE* out = std::fopen(argv[1], "wb");
  bool written = out != nullptr && std::fwrite(table.data(), 1, table.size(), out) == table.size();
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (!written) {
    std::fprintf(stderr, "font_table_tool: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
