/*
 * Turns environment variables into one Settings value, asking the caller's lookup function for
 * each one. A value that cannot be used does not end the reading: the default stays, or the field
 * stays empty, and a message is kept. Messages about the printer, its time-out and its paper share
 * one string, which holds only the first of them; the others are collected in a list. The
 * printer's setting is split by prefix into a kind and a name first, and the form of that name is
 * checked afterwards.
 */
#include "term/settings/settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "messages/printable.h"

namespace term {
namespace {

std::string Lower(std::string text) {
  // The lambda takes an unsigned char because tolower is undefined for a negative value, which a
  // plain char above 127 can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool StartsWith(const std::string& text, const char* prefix) {
  // Searching backwards from position 0 can only match at the start, so the rest of the text is
  // not scanned.
  return text.rfind(prefix, 0) == 0;
}

// A switch's value; anything but its words is an error.
bool Switch(const char* name, const char* value, bool otherwise, std::vector<std::string>& errors) {
  // Unset and empty are the same here: the default, without an error.
  if (value == nullptr || *value == 0) return otherwise;
  const std::string v = Lower(value);
  if (v == "1" || v == "on" || v == "yes" || v == "true") return true;
  if (v == "0" || v == "off" || v == "no" || v == "false") return false;
  errors.push_back(std::string(name) + ": \"" + messages::Printable(value) +
                   "\" is not a switch (1, on, yes or true; 0, off, no or false)");
  return otherwise;
}

// QUILLA_PRINTER_TIMEOUT, QUILLA_RECORD_TIMEOUT: seconds, a fraction
// allowed, read the same in every locale; nothing when the text is not
// such a number.
std::optional<std::chrono::milliseconds> Seconds(const std::string& text) {
  double seconds = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading blank and no plus sign, so " 5" and "+5" are refused.
  const auto [stop, error] = std::from_chars(text.data(), end, seconds);
  // Text left over, as in "10s", is refused. Written as !(seconds > 0), the test also catches
  // "nan", for which every comparison is false; "inf" fails the upper bound.
  if (error != std::errc() || stop != end || !(seconds > 0) || seconds > 3600) return std::nullopt;
  const auto ms = static_cast<int64_t>(std::llround(seconds * 1000));
  // 0.5 gives 500 ms. 0.0002 rounds to 0 ms and is raised to 1, so that an accepted time is not a
  // zero wait.
  return std::chrono::milliseconds(std::max<int64_t>(ms, 1));
}

// QUILLA_TERMINFO_OFF's names, each one the display reads.
std::vector<std::string> CapabilityNames(const std::string& text,
                                         const std::vector<std::string>& known,
                                         std::vector<std::string>& errors) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size()) {
    // Without a further separator the search gives npos, which min turns into the text's size.
    // Otherwise `end + 1` would wrap to 0 and the loop would start again.
    const size_t end = std::min(text.find_first_of(", \t", at), text.size());
    const std::string name = text.substr(at, end - at);
    at = end + 1;
    // Separators in a row leave empty names: "a, b" gives "a", an empty one between the comma and
    // the blank, then "b".
    if (name.empty()) continue;
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      std::string list;
      for (const std::string& k : known) list += (list.empty() ? "" : " ") + k;
      errors.push_back("QUILLA_TERMINFO_OFF: \"" + messages::Printable(name) +
                       "\" is not a capability the display uses (" + list + ")");
      // The remaining names are still read, so that one run reports each unknown name.
      continue;
    }
    names.push_back(name);
  }
  return names;
}

}  // namespace

// Prefixes are matched in their exact case, so "LP:office" is a file path. "file:" is taken off
// once, which lets "file:lp:x" name a file called "lp:x". A path under /dev/ keeps its whole text.
PrinterTarget ParsePrinterSetting(const std::string& text) {
  if (text.empty()) return PrinterTarget{};
  if (StartsWith(text, "file:")) return PrinterTarget{PrinterKind::kFile, text.substr(5), true};
  if (StartsWith(text, "device:")) {
    return PrinterTarget{PrinterKind::kDevice, text.substr(7), true};
  }
  if (StartsWith(text, "lp:")) return PrinterTarget{PrinterKind::kQueue, text.substr(3), true};
  if (StartsWith(text, "lp-raw:")) {
    return PrinterTarget{PrinterKind::kRawQueue, text.substr(7), true};
  }
  if (StartsWith(text, "pdf:")) return PrinterTarget{PrinterKind::kPdf, text.substr(4), true};
  if (StartsWith(text, "/dev/")) return PrinterTarget{PrinterKind::kDevice, text, true};
  return PrinterTarget{PrinterKind::kFile, text, true};
}

// Returns "" when the target's form is usable. The file, device or queue itself is not looked up
// here.
std::string PrinterTargetProblem(const PrinterTarget& target) {
  // Only the default file has no name of the user's (an empty setting).
  if (target.where.empty()) {
    switch (target.kind) {
      case PrinterKind::kFile:
        return "QUILLA_PRINTER=file: needs the path of a file after \"file:\"";
      case PrinterKind::kDevice:
        return "QUILLA_PRINTER=device: needs the path of a device after \"device:\"";
      case PrinterKind::kPdf:
        return "QUILLA_PRINTER=pdf: needs the name of the PDF file after \"pdf:\"";
      case PrinterKind::kQueue:
      case PrinterKind::kRawQueue:
        // Both queue kinds go on to the code below, where one message serves them with its own
        // prefix.
        break;
    }
  }
  if (target.kind != PrinterKind::kQueue && target.kind != PrinterKind::kRawQueue) return "";
  const std::string prefix = target.kind == PrinterKind::kQueue ? "lp:" : "lp-raw:";
  if (target.where.empty()) {
    return "QUILLA_PRINTER=" + prefix + " needs the name of a CUPS queue after \"" + prefix + "\"";
  }
  // The queue's name is passed to lp as an argument, and a word that begins with '-' looks like an
  // option there.
  if (target.where[0] == '-') {
    return "QUILLA_PRINTER=" + prefix + messages::Printable(target.where) +
           " is not a queue name: a name cannot begin with '-'";
  }
  return "";
}

Settings ReadSettings(const std::function<const char*(const char*)>& lookup,
                      const std::vector<std::string>& capabilities) {
  Settings s;
  if (const char* v = lookup("QUILLA_PRINTER")) s.printer = ParsePrinterSetting(v);
  // This must come before the time-out and the paper are read: they set the problem only while it
  // is empty, and this assignment would wipe out theirs. With "lp:" and a bad time-out, only the
  // missing queue name is told.
  s.printer_problem = PrinterTargetProblem(s.printer);
  if (const char* v = lookup("QUILLA_PRINTER_TIMEOUT"); v != nullptr && *v != 0) {
    if (const std::optional<std::chrono::milliseconds> timeout = Seconds(v)) {
      s.printer_timeout = *timeout;
    } else if (s.printer_problem.empty()) {
      s.printer_problem = "QUILLA_PRINTER_TIMEOUT=" + messages::Printable(v) +
                          " is not a time: give seconds, more than 0 and at most 3600";
    }
  }
  if (const char* v = lookup("QUILLA_PAPER"); v != nullptr && *v != 0) {
    s.paper = paper::PaperNamed(v);
    // An unknown paper leaves the field empty, just as an unset variable does; only the message
    // tells the two apart.
    if (!s.paper && s.printer_problem.empty()) {
      s.printer_problem =
          "QUILLA_PAPER=" + messages::Printable(v) + " is not a paper: give " + paper::PaperNames();
    }
  }
  s.sound = Switch("QUILLA_SOUND", lookup("QUILLA_SOUND"), true, s.errors);
  if (const char* v = lookup("QUILLA_ALSA_DEVICE"); v != nullptr && *v != 0) {
    s.alsa_device = v;
    // Tells a device the user named from the built-in one, even when both have the same text.
    s.alsa_device_named = true;
  }
  s.mouse = Switch("QUILLA_MOUSE", lookup("QUILLA_MOUSE"), false, s.errors);
  if (const char* v = lookup("QUILLA_DOS_PATH"); v != nullptr && *v != 0) s.dos_path = v;
  if (const char* v = lookup("QUILLA_RECORD"); v != nullptr && *v != 0) s.record_file = v;
  if (const char* v = lookup("QUILLA_RECORD_MIN_PAUSE"); v != nullptr && *v != 0) {
    const std::string text = v;
    int ms = -1;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // Only a whole number passes: "1.5" stops at the point, and a number too large for an int
    // comes back as an error. 0 is allowed.
    if (error != std::errc() || stop != text.data() + text.size() || ms < 0 || ms > 60'000) {
      s.errors.push_back("QUILLA_RECORD_MIN_PAUSE: \"" + messages::Printable(text) +
                         "\" is not a pause: give whole milliseconds, 0 to 60000");
    } else {
      s.record_min_pause_ms = ms;
    }
  }
  if (const char* v = lookup("QUILLA_RECORD_TIMEOUT"); v != nullptr && *v != 0) {
    if (const std::optional<std::chrono::milliseconds> timeout = Seconds(v)) {
      s.record_timeout = *timeout;
    } else {
      s.errors.push_back("QUILLA_RECORD_TIMEOUT: \"" + messages::Printable(v) +
                         "\" is not a time: give seconds, more than 0 and at most 3600");
    }
  }
  // The common switch of every program that colours its output
  // (no-color.org): any value but the empty one.
  if (const char* v = lookup("NO_COLOR"); v != nullptr && *v != 0) s.no_color = true;
  if (const char* v = lookup("QUILLA_TERMINFO_OFF"); v != nullptr && *v != 0) {
    s.capabilities_off = CapabilityNames(v, capabilities, s.errors);
  }
  if (const char* v = lookup("QUILLA_HOST_SCREEN"); v != nullptr && *v != 0) {
    const std::string text = v;
    // The lower-case copy serves only to compare the words; a path is taken from the text as
    // typed, since case matters in file names.
    const std::string lower = Lower(text);
    if (lower == "auto") {
      s.host_screen = HostScreenSource::kAuto;
    } else if (lower == "tmux") {
      s.host_screen = HostScreenSource::kTmux;
    } else if (lower == "vcsa") {
      s.host_screen = HostScreenSource::kVcsa;
    } else if (lower == "blank") {
      s.host_screen = HostScreenSource::kBlank;
    } else {
      s.host_screen = HostScreenSource::kFile;
      // Any other word is a path, so a misspelt "tmx" names a file and adds no error here. A file
      // called "tmux" is reached as "file:tmux".
      s.host_screen_file = StartsWith(text, "file:") ? text.substr(5) : text;
    }
  }
  return s;
}

}  // namespace term
