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

// Writes the picture whole (files::WriteWhole: an earlier file stays as it
// was when it cannot be); false (and `error` says why) when the file cannot
// be written.
bool WritePng(const std::string& path, const Picture& picture, std::string& error);

}  // namespace picture
