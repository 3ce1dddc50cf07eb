/*
 * Resolves the emulator's functions once into a table that later calls go through; a failed load
 * is kept as text and reported again to each later caller.
 */
#include "emu/unicorn_library.h"

#include <mutex>

#include "shared_library/shared_library.h"

namespace emu {
namespace {

UnicornLibrary g_library;
std::string g_error;

void Load() {
  shared_library::SharedLibrary library(QA_UNICORN_SONAME, "the CPU emulator", "libunicorn2");
  // Filled locally and copied only on success, so a failed load leaves the shared table's pointers
  // null.
  UnicornLibrary u;
  library.Take(u.open, "uc_open");
  library.Take(u.close, "uc_close");
  library.Take(u.strerror, "uc_strerror");
  library.Take(u.ctl, "uc_ctl");
  library.Take(u.mem_map_ptr, "uc_mem_map_ptr");
  library.Take(u.hook_add, "uc_hook_add");
  library.Take(u.reg_read, "uc_reg_read");
  library.Take(u.reg_write, "uc_reg_write");
  library.Take(u.emu_start, "uc_emu_start");
  library.Take(u.emu_stop, "uc_emu_stop");
  library.Take(u.context_alloc, "uc_context_alloc");
  library.Take(u.context_save, "uc_context_save");
  library.Take(u.context_restore, "uc_context_restore");
  library.Take(u.context_free, "uc_context_free");
  g_error = library.error();
  if (library.ok()) g_library = u;
}

}  // namespace

const UnicornLibrary* LoadUnicorn(std::string& error) {
  // Threads arriving during the first load wait for it, and nothing writes the table or error text
  // afterwards, so both are read without a lock.
  static std::once_flag once;
  std::call_once(once, Load);
  error = g_error;
  return g_error.empty() ? &g_library : nullptr;
}

const UnicornLibrary& Unicorn() {
  return g_library;
}

}  // namespace emu
