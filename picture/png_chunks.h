// The parts a PNG file and an animated one (APNG) are both made of: the
// signature, big-endian numbers, chunks with their CRC, and scan lines
// deflated with zlib.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace picture::png {

inline constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void Put16(std::vector<uint8_t>& out, uint16_t value);
void Put32(std::vector<uint8_t>& out, uint32_t value);

// A chunk: its length, its type, its data, and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], std::span<const uint8_t> data);

// IHDR of an indexed-colour picture of eight bits a pixel.
std::vector<uint8_t> IndexedHeader(int width, int height);

// The scan lines of `height` rows of `width` indices, `stride` apart in
// `indices` from `first`, each unfiltered, deflated; empty if zlib fails.
std::vector<uint8_t> DeflateRows(std::span<const uint8_t> indices, size_t first, size_t stride,
                                 int width, int height);

}  // namespace picture::png
