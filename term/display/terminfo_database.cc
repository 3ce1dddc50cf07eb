#include "term/display/terminfo_database.h"

#include <term.h>

namespace tinfo {

bool Select(const char* type) {
  int error = 0;
  return setupterm(type, -1, &error) == 0;
}

void Release() {
  if (cur_term != nullptr) del_curterm(cur_term);
}

const char* String(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return nullptr;
  return value;
}

bool Flag(const char* name) {
  return tigetflag(name) > 0;
}

int Number(const char* name) {
  return tigetnum(name);
}

const char* Format(const char* cap, const int (&p)[9]) {
  return tiparm(cap, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
}

}  // namespace tinfo
