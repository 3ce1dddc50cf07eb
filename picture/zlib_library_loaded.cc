/*
 * Loads zlib on the first call of Zlib or ZlibUnavailable and keeps the outcome, good or bad, for
 * the rest of the run. Table and error sit in one object, so both calls speak of the same attempt.
 * When a function cannot be taken, the table holds local stubs, so callers can call through it
 * without testing for null.
 */
#include "picture/zlib_library.h"
#include "shared_library/shared_library.h"

namespace picture {
namespace {

uLong NoChecksum(uLong, const Bytef*, uInt) {
  return 0;
}
uLong NoBound(uLong) {
  return 0;
}
int NoCompression(Bytef*, uLongf*, const Bytef*, uLong, int) {
  return Z_MEM_ERROR;
}
int NoStream(z_streamp, int, const char*, int) {
  return Z_MEM_ERROR;
}
// NoStream never sets up a stream, so going on to inflate gets zlib's answer for a stream in a bad
// state.
int NoInflate(z_streamp, int) {
  return Z_STREAM_ERROR;
}
int NoInflateEnd(z_streamp) {
  return Z_STREAM_ERROR;
}

struct Loaded {
  ZlibLibrary library{&NoChecksum, &NoBound, &NoCompression, &NoStream, &NoInflate, &NoInflateEnd};
  std::string error;
};

Loaded Load() {
  shared_library::SharedLibrary library(QA_ZLIB_SONAME, "zlib", "zlib1g");
  ZlibLibrary z;
  library.Take(z.crc32, "crc32");
  library.Take(z.compress_bound, "compressBound");
  library.Take(z.compress2, "compress2");
  library.Take(z.inflate_init2, "inflateInit2_");
  library.Take(z.inflate, "inflate");
  library.Take(z.inflate_end, "inflateEnd");
  Loaded loaded;
  loaded.error = library.error();
  if (library.ok()) loaded.library = z;  // all or nothing: the stubs stay otherwise
  return loaded;
}

const Loaded& Library() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

const ZlibLibrary& Zlib() {
  return Library().library;
}

std::string ZlibUnavailable() {
  return Library().error;
}

}  // namespace picture
