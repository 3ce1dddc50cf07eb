// A screen left on disk for a person to look at: its text and its picture.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "sim/scripted_devices.h"

namespace picture {

// The screen as text: mode and size, each row's glyphs between bars, each
// row's attributes, and the cursor.
std::string ScreenText(const sim::Screen& screen);

// Where tests leave screens: $QA_TEST_ARTIFACTS, else build/test-artifacts.
std::filesystem::path ArtifactFolder();

// Writes folder/name.txt and folder/name.png, making the folder if needed.
// The picture needs the console fonts; without them only the text is
// written. False, with `error` saying what went wrong, when a file is missing.
bool DumpScreen(const sim::Screen& screen, const std::filesystem::path& folder,
                std::string_view name, std::string& error);

// For a failing test: DumpScreen into ArtifactFolder(), and a line on
// standard error naming the files (or the reason they are not there).
void DumpOnFailure(const sim::Screen& screen, std::string_view name);

}  // namespace picture
