/*
 * Loads libtinfo by name on the first call of Library() or LibraryUnavailable() and keeps the
 * outcome for the rest of the run. If loading fails, the table holds stubs that answer as if no
 * entry existed, so callers need no separate check.
 */
#include "shared_library/shared_library.h"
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
// Negative like an absent number, so Number in terminfo.cc turns it into 0.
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
  shared_library::SharedLibrary library(QA_TINFO_SONAME, "the terminfo library", "libtinfo6");
  TinfoLibrary t;
  library.Take(t.setupterm, "setupterm");
  library.Take(t.set_curterm, "set_curterm");
  library.Take(t.del_curterm, "del_curterm");
  library.Take(t.tigetstr, "tigetstr");
  library.Take(t.tigetflag, "tigetflag");
  library.Take(t.tigetnum, "tigetnum");
  library.Take(t.tiparm, "tiparm");
  Loaded loaded;
  loaded.error = library.error();
  if (library.ok()) loaded.library = t;  // all or nothing: the stubs stay otherwise
  return loaded;
}

// The static is initialised on the first call, so a failed load is not tried again.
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
