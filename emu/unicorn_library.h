// The CPU emulator's library (libunicorn), loaded the first time a DOS
// executable runs rather than by the dynamic loader at every start: a run
// of a built-in program never pays for relocating it.
#pragma once

#include <unicorn/unicorn.h>

#include <string>

namespace emu {

// The library's functions that the runner calls.
struct UnicornLibrary {
  decltype(&uc_open) open = nullptr;
  decltype(&uc_close) close = nullptr;
  decltype(&uc_strerror) strerror = nullptr;
  decltype(&uc_ctl) ctl = nullptr;
  decltype(&uc_mem_map_ptr) mem_map_ptr = nullptr;
  decltype(&uc_hook_add) hook_add = nullptr;
  decltype(&uc_reg_read) reg_read = nullptr;
  decltype(&uc_reg_write) reg_write = nullptr;
  decltype(&uc_emu_start) emu_start = nullptr;
  decltype(&uc_emu_stop) emu_stop = nullptr;
  decltype(&uc_context_alloc) context_alloc = nullptr;
  decltype(&uc_context_save) context_save = nullptr;
  decltype(&uc_context_restore) context_restore = nullptr;
  decltype(&uc_context_free) context_free = nullptr;
};

// Loads the library once; nullptr, and why in `error`, when it cannot be.
const UnicornLibrary* LoadUnicorn(std::string& error);

// The loaded library: only after LoadUnicorn has given it.
const UnicornLibrary& Unicorn();

}  // namespace emu
