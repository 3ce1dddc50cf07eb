#include <dlfcn.h>

#include <type_traits>

#include "term/display/terminfo_library.h"

namespace tinfo {
namespace {

constexpr int kErr = -1;  // libtinfo's failure (ERR, in curses.h)

int NoEntry(const char*, int, int* error) {
  if (error != nullptr) *error = -1;  // as for a missing database
  return kErr;
}
TERMINAL* NoTerminal(TERMINAL*) {
  return nullptr;
}
int NoDelete(TERMINAL*) {
  return kErr;
}
char* NoString(const char*) {
  return nullptr;
}
int NoFlag(const char*) {
  return -1;
}
int NoNumber(const char*) {
  return -2;
}
char* NoFormat(const char*, ...) {
  return nullptr;
}

struct Loaded {
  TinfoLibrary library{&NoEntry, &NoTerminal, &NoDelete, &NoString, &NoFlag, &NoNumber, &NoFormat};
  std::string error;
};

Loaded Load() {
  Loaded loaded;
  void* handle = dlopen(QA_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    loaded.error = std::string("the terminfo library (") + QA_TINFO_SONAME +
                   ", Debian's libtinfo6) cannot be loaded: " + (why != nullptr ? why : "unknown");
    return loaded;
  }
  TinfoLibrary t;
  const auto get = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    if (function == nullptr && loaded.error.empty()) {
      loaded.error = std::string("the terminfo library (") + QA_TINFO_SONAME + ") lacks " + name;
    }
  };
  get(t.setupterm, "setupterm");
  get(t.set_curterm, "set_curterm");
  get(t.del_curterm, "del_curterm");
  get(t.tigetstr, "tigetstr");
  get(t.tigetflag, "tigetflag");
  get(t.tigetnum, "tigetnum");
  get(t.tiparm, "tiparm");
  if (loaded.error.empty()) loaded.library = t;  // all or nothing: the stubs stay otherwise
  return loaded;
}

const Loaded& Once() {
  static const Loaded loaded = Load();
  return loaded;
}

}  // namespace

const TinfoLibrary& Library() {
  return Once().library;
}

std::string LibraryUnavailable() {
  return Once().error;
}

}  // namespace tinfo
