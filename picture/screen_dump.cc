/*
 * Leaves a simulated screen on disk as a text file and a PNG with the same base name.
 * DumpOnFailure chooses the folder and reports the result on standard error, while DumpScreen does
 * the writing with ScreenText and RenderScreen. The text goes first because the picture needs a
 * font that may fail to load, and the text then still remains.
 */
#include "picture/screen_dump.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "picture/code_page_font.h"
#include "picture/png_writer.h"
#include "picture/render.h"

namespace picture {
namespace {

// Loaded once for all the dumps of a test run.
const FontLoad& SharedFont() {
  // Loaded on the first call. A failed load is kept too, so later dumps report the same error
  // without trying again.
  static const FontLoad load = LoadVgaFont();
  return load;
}

}  // namespace

std::string ScreenText(const sim::Screen& screen) {
  std::string text = "mode " + std::to_string(screen.mode) + ", " + std::to_string(screen.columns) +
                     " x " + std::to_string(screen.rows) + "\n";
  for (int row = 0; row < screen.rows; ++row) {
    text += '|';
    text += screen.RowText(row);
    text += "|\n";
  }
  text += "attributes:\n";
  for (int row = 0; row < screen.rows; ++row) text += screen.RowAttrs(row) + "\n";
  // The screen counts cursor cells from 0 and the text from 1: column 0, row 24 reads as column 1,
  // row 25. Scan lines stay as stored.
  text += "cursor: column " + std::to_string(screen.cursor_col + 1) + ", row " +
          std::to_string(screen.cursor_row + 1) + ", scan lines " +
          std::to_string(screen.cursor_start) + "-" + std::to_string(screen.cursor_end) +
          (screen.cursor_visible ? ", visible\n" : ", hidden\n");
  return text;
}

std::filesystem::path ArtifactFolder() {
  const char* folder = std::getenv("QA_TEST_ARTIFACTS");
  // A variable that is set but empty counts as unset.
  return folder != nullptr && *folder != 0 ? folder : QA_TEST_ARTIFACTS_DIR;
}

bool DumpScreen(const sim::Screen& screen, const std::filesystem::path& folder,
                std::string_view name, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // The error code is tested, not the return value, which is also false when the folder already
  // exists.
  if (ec) {
    error = "cannot make " + folder.string() + ": " + ec.message();
    return false;
  }
  const std::filesystem::path base = folder / std::string(name);
  {
    // The ending is appended, not swapped in: a name such as Suite.Test would lose its part after
    // the dot. The block closes the file before the picture is begun.
    std::ofstream out(base.string() + ".txt", std::ios::trunc);
    out << ScreenText(screen);
    if (!out) {
      error = "cannot write " + base.string() + ".txt";
      return false;
    }
  }
  const FontLoad& font = SharedFont();
  if (!font.ok) {
    error = font.error;
    return false;
  }
  return WritePng(base.string() + ".png", RenderScreen(screen, font.font), error);
}

void DumpOnFailure(const sim::Screen& screen, std::string_view name) {
  const std::filesystem::path folder = ArtifactFolder();
  std::string error;
  const std::string base = (folder / std::string(name)).string();
  if (DumpScreen(screen, folder, name, error)) {
    std::fprintf(stderr, "screen left in %s.txt and %s.png\n", base.c_str(), base.c_str());
  } else {
    std::fprintf(stderr, "screen dump %s incomplete: %s\n", base.c_str(), error.c_str());
  }
}

}  // namespace picture
