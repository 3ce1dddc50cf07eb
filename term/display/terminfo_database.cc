#include "term/display/terminfo_database.h"

#include "term/display/terminfo_library.h"

namespace tinfo {

bool Select(const char* type) {
  int error = 0;
  // Because `error` is passed, setupterm returns on failure instead of printing a message and
  // ending the program.
  return Library().setupterm(type, -1, &error) == 0;
}

void Release() {
  // The current entry is taken out of use before it is freed.
  if (TERMINAL* current = Library().set_curterm(nullptr)) Library().del_curterm(current);
}

const char* String(const char* name) {
  const char* value = Library().tigetstr(name);
  // tigetstr returns -1 cast to a pointer for a name that is no string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

bool Flag(const char* name) {
  return Library().tigetflag(name) > 0;
}

int Number(const char* name) {
  return Library().tigetnum(name);
}

const char* Format(const char* cap, const int (&p)[9]) {
  return Library().tiparm(cap, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
}

const char* FormatText(const char* cap, const char* text) {
  return Library().tiparm(cap, text);
}

std::string Unavailable() {
  return LibraryUnavailable();
}

}  // namespace tinfo
