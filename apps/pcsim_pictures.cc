/*
 * Draws the screens a run left behind and writes them as PNG files: first the final screen, then
 * the snapshots in order. Either part is skipped when its name is empty. Files written before a
 * failure stay.
 */
#include "apps/pcsim_pictures.h"

#include <filesystem>

#include "messages/printable.h"
#include "picture/png_writer.h"
#include "picture/render.h"

namespace apps {

bool WritePictures(const sim::Outcome& outcome, const picture::CodePageFont& font,
                   const std::string& png_file, const std::string& snapshot_folder,
                   std::string& error) {
  if (!png_file.empty() &&
      !picture::WritePng(png_file, picture::RenderScreen(outcome.screen, font), error)) {
    return false;
  }
  if (snapshot_folder.empty()) return true;
  const std::filesystem::path folder = snapshot_folder;
  // With an error_code the call reports failure without throwing, and a folder that already exists
  // is no error.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot make " + messages::Name(snapshot_folder) + ": " + ec.message();
    return false;
  }
  for (size_t i = 0; i < outcome.snapshots.size(); ++i) {
    const std::string path = (folder / ("snap-" + std::to_string(i + 1) + ".png")).string();
    if (!picture::WritePng(path, picture::RenderScreen(outcome.snapshots[i], font), error)) {
      return false;
    }
  }
  return true;
}

}  // namespace apps
