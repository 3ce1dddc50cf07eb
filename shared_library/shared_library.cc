/*
 * Opens a library with dlopen and finds its calls with dlsym, keeping the first failure of either
 * kind as text.
 */
#include "shared_library/shared_library.h"

#include <dlfcn.h>

namespace shared_library {

SharedLibrary::SharedLibrary(const char* soname, const char* what, const char* package)
    : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)), soname_(soname), what_(what) {
  if (handle_ == nullptr) {
    // dlerror() can return null, and a later dl call replaces its text, so it is read at once.
    const char* why = dlerror();
    error_ = what_ + " (" + soname_ + ", Debian's " + package +
             ") cannot be loaded: " + (why != nullptr ? why : "unknown");
  }
}

void* SharedLibrary::Symbol(const char* name) {
  if (handle_ == nullptr) return nullptr;
  void* symbol = dlsym(handle_, name);
  if (symbol == nullptr && error_.empty()) error_ = what_ + " (" + soname_ + ") lacks " + name;
  return symbol;
}

}  // namespace shared_library
