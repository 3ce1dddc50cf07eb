/*
 * Fills the table with the addresses of zlib functions linked into the program.
 */
#include "picture/zlib_library.h"

namespace picture {

const ZlibLibrary& Zlib() {
  // The initialisers go by position and must follow the field order of ZlibLibrary.
  static const ZlibLibrary library{&::crc32,         &::compressBound, &::compress2,
                                   &::inflateInit2_, &::inflate,       &::inflateEnd};
  return library;
}

std::string ZlibUnavailable() {
  return {};
}

}  // namespace picture
