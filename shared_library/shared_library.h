// A shared library opened by its name when a program first needs it, not
// by the dynamic loader at every start, and its calls looked up by name:
// the CPU emulator, zlib, the terminfo library and ALSA are each needed by
// only some runs. It is never closed, so the calls taken stay valid.
#pragma once

#include <string>

namespace shared_library {

class SharedLibrary {
 public:
  // Opens `soname`. `what` names the library in messages ("zlib"),
  // `package` the Debian package that holds it.
  SharedLibrary(const char* soname, const char* what, const char* package);

  // Sets `function` to the library's call `name`; null when the library
  // is not open or lacks it (the first such name goes into error()).
  template <typename Pointer>
  void Take(Pointer& function, const char* name) {
    function = reinterpret_cast<Pointer>(Symbol(name));
  }

  // Open, with every call taken so far.
  bool ok() const { return error_.empty(); }
  // Why not: "zlib (libz.so.1, Debian's zlib1g) cannot be loaded: ..." or
  // "zlib (libz.so.1) lacks crc32"; empty when ok().
  const std::string& error() const { return error_; }

 private:
  void* Symbol(const char* name);

  void* handle_ = nullptr;
  std::string soname_;
  std::string what_;
  std::string error_;
};

}  // namespace shared_library
