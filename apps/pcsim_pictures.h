// The pictures pcsim writes for --png and --png-snapshots.
#pragma once

#include <string>

#include "picture/code_page_font.h"
#include "sim/scenario.h"

namespace apps {

// Writes the final screen to `png_file` (unless empty) and each snapshot to
// `snapshot_folder`/snap-N.png, N from 1 (unless empty; the folder is made
// if needed). False, with `error` saying what failed, at the first failure.
bool WritePictures(const sim::Outcome& outcome, const picture::CodePageFont& font,
                   const std::string& png_file, const std::string& snapshot_folder,
                   std::string& error);

}  // namespace apps
