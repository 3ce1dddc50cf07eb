// PNG files of pictures: one palette entry a colour, eight bits a pixel.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "picture/palette.h"
#include "picture/render.h"

namespace picture {

// An indexed-colour PNG: IHDR, PLTE, one IDAT with every scan line unfiltered,
// IEND. `indices` holds width * height entries into `palette` (1 to 256).
// Empty if zlib could not compress.
std::vector<uint8_t> EncodeIndexedPng(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const Rgb> palette);

std::vector<uint8_t> EncodePng(const Picture& picture);

// Writes `bytes` to the file at `path` (created or emptied); false, with
// `error` saying why, when it cannot be written.
bool WriteFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// Writes the picture; false (and `error` says why) when the file cannot be written.
bool WritePng(const std::string& path, const Picture& picture, std::string& error);

}  // namespace picture
