// The libtinfo calls behind terminfo_database.cc, through a table: a program
// whose start is most of its run (pcsim) loads the library by name when it
// first reads an entry (terminfo_library_loaded.cc); the programs on a
// terminal link it (terminfo_library_linked.cc). Like term.h, which it
// includes, it stays out of every file of the term namespace.
#pragma once

#include <term.h>

#include <string>

namespace tinfo {

struct TinfoLibrary {
  decltype(&::setupterm) setupterm = nullptr;
  decltype(&::set_curterm) set_curterm = nullptr;
  decltype(&::del_curterm) del_curterm = nullptr;
  decltype(&::tigetstr) tigetstr = nullptr;
  decltype(&::tigetflag) tigetflag = nullptr;
  decltype(&::tigetnum) tigetnum = nullptr;
  decltype(&::tiparm) tiparm = nullptr;
};

// The library; when it cannot be loaded, calls that find no entry.
const TinfoLibrary& Library();

// Why the library cannot be loaded; empty when it can.
std::string LibraryUnavailable();

}  // namespace tinfo
