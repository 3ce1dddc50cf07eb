// DOS's table of file handles: what each open handle reaches and its
// device-information word. Handles 0 to 2 are the console, 3 and 4 stand
// for the serial port and the printer (nothing, as NUL), and a program's
// own opens get the free ones from 5 on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pc::machine {

class DosHandles {
 public:
  enum class Kind { kClosed, kConsole, kNul, kPrinter };
  struct Handle {
    Kind kind = Kind::kClosed;
    uint16_t info = 0;  // the device-information word
  };

  DosHandles();

  // The open handle `number`, or nullptr: every function on a handle asks here first.
  Handle* Find(uint16_t number);
  const Handle* Find(uint16_t number) const;
  // Opens the device on the lowest free handle from 5 on; nothing when none is free.
  std::optional<uint16_t> Open(Kind kind);
  void Close(Handle& handle) { handle = Handle{}; }

  // The word DOS reports for a newly opened device of `kind`.
  static uint16_t InfoOf(Kind kind);

 private:
  std::array<Handle, 20> handles_{};
};

}  // namespace pc::machine
