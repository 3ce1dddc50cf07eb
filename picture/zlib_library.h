// The zlib calls the pictures make, through a table: a program whose start
// is most of its run (pcsim) loads zlib by name when its first picture needs
// it (zlib_library_loaded.cc); the others link it (zlib_library_linked.cc).
#pragma once

#include <zlib.h>

#include <string>

namespace picture {

struct ZlibLibrary {
  decltype(&::crc32) crc32 = nullptr;
  decltype(&::compressBound) compress_bound = nullptr;
  decltype(&::compress2) compress2 = nullptr;
  decltype(&::inflateInit2_) inflate_init2 = nullptr;
  decltype(&::inflate) inflate = nullptr;
  decltype(&::inflateEnd) inflate_end = nullptr;
};

// zlib; when it cannot be loaded, calls that fail as zlib's own do when it
// has no memory, so that every caller's error path holds.
const ZlibLibrary& Zlib();

// Why zlib cannot be loaded, for a message before any work; empty when it can.
std::string ZlibUnavailable();

}  // namespace picture
