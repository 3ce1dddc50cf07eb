/*
 * Fills the table once with the functions the program is linked to, so there is no load error to
 * report.
 */
#include "term/display/terminfo_library.h"

namespace tinfo {

const TinfoLibrary& Library() {
  static const TinfoLibrary library{&::setupterm, &::set_curterm, &::del_curterm, &::tigetstr,
                                    &::tigetflag, &::tigetnum,    &::tiparm};
  return library;
}

std::string LibraryUnavailable() {
  return {};
}

}  // namespace tinfo
