#include <dlfcn.h>

#include <type_traits>

#include "picture/zlib_library.h"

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
  Loaded loaded;
  void* handle = dlopen(QA_ZLIB_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.error = std::string("zlib (") + QA_ZLIB_SONAME +
                   ", Debian's zlib1g) cannot be loaded: " + (why != nullptr ? why : "unknown");
    return loaded;
  }
  ZlibLibrary z;
  const auto get = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    if (function == nullptr && loaded.error.empty()) {
      loaded.error = std::string("zlib (") + QA_ZLIB_SONAME + ") lacks " + name;
    }
  };
  get(z.crc32, "crc32");
  get(z.compress_bound, "compressBound");
  get(z.compress2, "compress2");
  get(z.inflate_init2, "inflateInit2_");
  get(z.inflate, "inflate");
  get(z.inflate_end, "inflateEnd");
  if (loaded.error.empty()) loaded.library = z;  // all or nothing: the stubs stay otherwise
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
