// The front end's settings: environment variables, all named QUILLA_*. The
// programs' own command lines belong to DOS and carry none of them.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "paper/paper_size.h"

namespace term {

// A file or device gets the bytes as they are; a CUPS queue gets them as a
// text job laid out as the text printer's page, or raw for a queue that is
// a text printer; a PDF gets the text printer's sheets as its pages.
enum class PrinterKind { kFile, kDevice, kQueue, kRawQueue, kPdf };

struct PrinterTarget {
  PrinterKind kind = PrinterKind::kFile;
  std::string where = "LPT1.PRN";  // a path, or the CUPS queue's name
  // A path the user named is followed through symbolic links; the default
  // file in the working directory is not.
  bool follow_links = false;
  bool operator==(const PrinterTarget&) const = default;
};

// How long a printer may take no byte before it is "not ready", as a PC's
// printer port times out.
inline constexpr std::chrono::milliseconds kDefaultPrinterTimeout{10'000};

enum class HostScreenSource { kAuto, kTmux, kVcsa, kBlank, kFile };

struct Settings {
  PrinterTarget printer;                                               // QUILLA_PRINTER
  std::chrono::milliseconds printer_timeout = kDefaultPrinterTimeout;  // QUILLA_PRINTER_TIMEOUT
  // QUILLA_PAPER: the paper of a PDF; unset or empty, the host's (/etc/papersize, LC_PAPER, A4).
  std::optional<paper::Paper> paper;
  // Why the printer settings cannot be used ("" when they can): programs
  // that print refuse to start with it.
  std::string printer_problem;
  bool sound = true;                                       // QUILLA_SOUND
  std::string alsa_device = "default";                     // QUILLA_ALSA_DEVICE
  bool alsa_device_named = false;                          // ... was set
  HostScreenSource host_screen = HostScreenSource::kAuto;  // QUILLA_HOST_SCREEN
  std::string host_screen_file;                            // ... when it names a file
  bool mouse = false;                                      // QUILLA_MOUSE
  std::string dos_path;                                    // QUILLA_DOS_PATH (parameter 0)
  std::string record_file;  // QUILLA_RECORD: the session written there as a key script
  // QUILLA_RECORD_MIN_PAUSE: pauses shorter than this many milliseconds
  // between keys are left out of the recording (0 keeps every one).
  int record_min_pause_ms = 20;
  // QUILLA_RECORD_TIMEOUT: how long the reader of a recording that goes to
  // a FIFO may take nothing before the recording stops.
  std::chrono::milliseconds record_timeout = kDefaultPrinterTimeout;
  bool no_color = false;  // NO_COLOR set and not empty: the screen without colours
  // QUILLA_TERMINFO_OFF: capabilities of the terminal's entry not to use,
  // by their terminfo names, separated by commas or spaces.
  std::vector<std::string> capabilities_off;
  // Values that are wrong ("QUILLA_MOUSE: ..."), one line each: the program
  // must not run.
  std::vector<std::string> errors;
};

// QUILLA_PRINTER: empty for LPT1.PRN in the working directory; "file:PATH";
// "device:PATH" (or a path under /dev/); "lp:QUEUE" for a text job on a CUPS
// queue, "lp-raw:QUEUE" for a raw one; "pdf:PATH" for a PDF; any other text
// is a file path.
PrinterTarget ParsePrinterSetting(const std::string& text);

// Why `target` cannot be used, or "": a path, a queue name or a PDF file's
// name must be there, and a queue name must not look like one of lp's
// options.
std::string PrinterTargetProblem(const PrinterTarget& target);

// `lookup` returns a variable's value or nullptr (getenv in the programs).
// A switch (QUILLA_SOUND, QUILLA_MOUSE) is 1, on, yes or true, or 0, off,
// no or false, in any case; empty or unset keeps its default.
// `capabilities` are the terminfo names QUILLA_TERMINFO_OFF may name: those
// the terminal display reads.
Settings ReadSettings(const std::function<const char*(const char*)>& lookup,
                      const std::vector<std::string>& capabilities);

}  // namespace term
