#include "emu/unicorn_library.h"

#include <dlfcn.h>

#include <mutex>
#include <type_traits>

namespace emu {
namespace {

UnicornLibrary g_library;
std::string g_error;

void Load() {
  void* handle = dlopen(QA_UNICORN_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    g_error = std::string("the CPU emulator (") + QA_UNICORN_SONAME +
              ", Debian's libunicorn2) cannot be loaded: " + (why != nullptr ? why : "unknown");
    return;
  }
  UnicornLibrary u;
  const auto get = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(handle, name));
    if (function == nullptr && g_error.empty()) {
      g_error = std::string("the CPU emulator (") + QA_UNICORN_SONAME + ") lacks " + name;
    }
  };
  get(u.open, "uc_open");
  get(u.close, "uc_close");
  get(u.strerror, "uc_strerror");
  get(u.ctl, "uc_ctl");
  get(u.mem_map_ptr, "uc_mem_map_ptr");
  get(u.hook_add, "uc_hook_add");
  get(u.reg_read, "uc_reg_read");
  get(u.reg_write, "uc_reg_write");
  get(u.emu_start, "uc_emu_start");
  get(u.emu_stop, "uc_emu_stop");
  get(u.context_alloc, "uc_context_alloc");
  get(u.context_save, "uc_context_save");
  get(u.context_restore, "uc_context_restore");
  get(u.context_free, "uc_context_free");
  if (g_error.empty()) g_library = u;
}

}  // namespace

const UnicornLibrary* LoadUnicorn(std::string& error) {
  static std::once_flag once;
  std::call_once(once, Load);
  error = g_error;
  return g_error.empty() ? &g_library : nullptr;
}

const UnicornLibrary& Unicorn() {
  return g_library;
}

}  // namespace emu
