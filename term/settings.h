// The front end's settings: environment variables, all named QUILLA_*. The
// programs' own command lines belong to DOS and carry none of them.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace term {

enum class PrinterKind { kFile, kDevice, kQueue };

struct PrinterTarget {
  PrinterKind kind = PrinterKind::kFile;
  std::string where = "LPT1.PRN";  // a path, or the CUPS queue's name
  bool operator==(const PrinterTarget&) const = default;
};

enum class HostScreenSource { kAuto, kTmux, kVcsa, kBlank, kFile };

struct Settings {
  PrinterTarget printer;                                   // QUILLA_PRINTER
  bool sound = true;                                       // QUILLA_SOUND
  std::string alsa_device = "default";                     // QUILLA_ALSA_DEVICE
  bool alsa_device_named = false;                          // ... was set
  HostScreenSource host_screen = HostScreenSource::kAuto;  // QUILLA_HOST_SCREEN
  std::string host_screen_file;                            // ... when it names a file
  bool mouse = false;                                      // QUILLA_MOUSE
  std::string dos_path;                                    // QUILLA_DOS_PATH (parameter 0)
  // Values that are wrong ("QUILLA_MOUSE: ..."), one line each: the program
  // must not run.
  std::vector<std::string> errors;
};

// QUILLA_PRINTER: empty for LPT1.PRN in the working directory; "file:PATH";
// "device:PATH" (or a path under /dev/); "lp:QUEUE" for a CUPS queue; any
// other text is a file path.
PrinterTarget ParsePrinterSetting(const std::string& text);

// `lookup` returns a variable's value or nullptr (getenv in the programs).
// A switch (QUILLA_SOUND, QUILLA_MOUSE) is 1, on, yes or true, or 0, off,
// no or false, in any case; empty or unset keeps its default.
Settings ReadSettings(const std::function<const char*(const char*)>& lookup);

}  // namespace term
