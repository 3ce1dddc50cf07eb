/*
 * Reads a command line into the settings of a run and writes the help from the same table, so an
 * option is parsed and described in one row. The main loop looks up each option and hands its
 * value to the row's function, which checks and stores it and returns an error text, empty on
 * success. A later setting replaces an earlier one, while key scripts add up. What depends on
 * several options, such as the cursor's place, the command tail and the joined script, is checked
 * after the loop.
 */
#include "apps/pcsim_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "apps/pcsim_animation.h"
#include "apps/pcsim_cast.h"
#include "messages/printable.h"
#include "pc/psp.h"
#include "pc/video.h"
#include "sim/input_file.h"
#include "sim/key_script.h"
#include "sim/key_script_writer.h"

namespace apps {
namespace {

// What the options work on while they are read.
struct Parsing {
  // Refers to the options inside the result being built, so a row's function writes straight into
  // what the parser returns.
  PcsimOptions& options;
  const InputLimits& limits;
  std::string keys;  // the key script, all --keys and --keys-file together
  // What the last recording read names (its {#pcsim program/tail}), for a
  // command line that names no program.
  std::string recorded_program;
  // Used only together with recorded_program; arguments on the command line never mix with it.
  std::string recorded_tail;
};

// Declared ahead because the table's --keys-file row calls it, while its body looks options up in
// that same table.
std::string ApplyRecordingHeader(Parsing& p, std::string_view script, const std::string& path);

// Takes an option's value into the options: an error message, or nothing.
using Take = std::string (*)(Parsing& p, const std::string& value);

// One row of the command line. Whether value is empty decides more than the help: it tells the
// main loop whether to consume the next argument, and the recording reader whether a value must be
// there.
struct Option {
  std::string_view name;
  std::string_view value;  // what the value is called in the help; empty for a switch
  std::string_view help;   // lines after the first go under it
  Take take;
};

// Shared by the two cursor checks, the loose one in the option's row and the exact one after all
// options are read.
constexpr const char* kCursorRange =
    "--cursor takes COL,ROW within the screen: 1 <= COL <= its columns (80, or 40 in modes\n"
    "0, 1, 4, 5, 0Dh and 13h) and 1 <= ROW <= its rows (--rows in a text mode, else 25)";

constexpr std::string_view kKeyScript = "a key script (--keys and --keys-file together)";

// Accepts the text only if all of it is a number: "12x", a leading blank, a plus sign and a value
// too large for long long give nothing. A minus sign is accepted, so callers must check the lower
// bound themselves. With base 16 no 0x prefix is understood.
std::optional<long long> ParseInteger(std::string_view text, int base = 10) {
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A mode number: decimal, or hexadecimal as 0x13 or 13h.
std::optional<long long> ParseMode(std::string_view text) {
  // The prefix is cut off here because ParseInteger would stop at the x. "0x13" and "13h" both
  // give 19, while plain "13" is decimal 13.
  if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
    return ParseInteger(text.substr(2), 16);
  }
  // A lone "h" is too short for this branch and fails below as a decimal number.
  if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    return ParseInteger(text.substr(0, text.size() - 1), 16);
  }
  return ParseInteger(text);
}

// Splits at the first comma. In "1,2,3" the second part is "2,3", which is no integer, so the pair
// is refused. The outputs are written only when both parts are good.
bool ParsePair(std::string_view text, long long& a, long long& b) {
  const size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  const auto first = ParseInteger(text.substr(0, comma));
  const auto second = ParseInteger(text.substr(comma + 1));
  if (!first || !second) return false;
  a = *first;
  b = *second;
  return true;
}

// Centuries count only when divisible by 400, so 2000 has a 29 February and 1900 has none.
bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "YYYY-MM-DD HH:MM:SS" exactly: digits where digits go, a day the month
// has, and the years the PC's clock and DOS can hold.
std::optional<pc::machine::Clock::Calendar> ParseClock(std::string_view text) {
  // Each d stands for a digit and each other character for itself. The equal length checked next
  // lets one index walk both strings.
  constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd";
  if (text.size() != kShape.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  // The result is dereferenced without a test, which holds because the shape check has already
  // proved that these positions are digits. It must not be called before that loop.
  const auto field = [&](size_t at, size_t length) {
    return static_cast<int>(*ParseInteger(text.substr(at, length)));
  };
  const pc::machine::Clock::Calendar c{field(0, 4),  field(5, 2),  field(8, 2),
                                       field(11, 2), field(14, 2), field(17, 2)};
  constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be in range before it is used as an index into kDays below.
  if (c.year < 1980 || c.year > 2099 || c.month < 1 || c.month > 12) return std::nullopt;
  // The condition adds 1 as a number: for February 2024 the sum is 28 + 1 = 29, so the 30th is
  // refused.
  const int days = kDays[static_cast<size_t>(c.month - 1)] + (c.month == 2 && IsLeapYear(c.year));
  // Hours, minutes and seconds need no lower bound, since two digits without a sign cannot be
  // negative.
  if (c.day < 1 || c.day > days || c.hour > 23 || c.minute > 59 || c.second > 59) {
    return std::nullopt;
  }
  return c;
}

// clang-format off
constexpr std::array<Option, 25> kOptions = {{
  {"--exe", "FILE",
   "run the DOS executable FILE (.COM) on the emulated\n"
   "CPU; parameter 0 is C:\\ and its name unless --path",
   [](Parsing& p, const std::string& v) -> std::string {
     p.options.exe_file = v;
     return {};
   }},
  {"--keys", "SCRIPT", "keys typed, in order (repeatable, concatenated)",
   [](Parsing& p, const std::string& v) -> std::string {
     // The limit holds for the whole script so far, not for this piece, and is checked before
     // appending so that a refused piece leaves the script as it was.
     if (p.keys.size() + v.size() > p.limits.key_script_bytes) {
       return "--keys: more than the " + std::to_string(p.limits.key_script_bytes) + " bytes " +
              std::string(kKeyScript) + " may have";
     }
     p.keys += v;
     return {};
   }},
  {"--keys-file", "FILE", "keys typed, from a file (line breaks are ignored)",
   [](Parsing& p, const std::string& v) -> std::string {
     std::string error;
     // Marks where this file's text begins. Only that part is searched for a recording's head, so
     // keys given earlier neither hide the head nor are taken for one.
     const size_t before = p.keys.size();
     if (!sim::AppendFile(v, p.limits.key_script_bytes, kKeyScript, p.keys, error)) {
       return "--keys-file: " + error;
     }
     // Applied at once rather than after the loop, which is what lets options further along the
     // command line override the recording.
     return ApplyRecordingHeader(p, std::string_view(p.keys).substr(before), v);
   }},
  {"--screen", "FILE",
   "initial video memory: raw cells, character then\n"
   "attribute, 160 bytes a row",
   [](Parsing& p, const std::string& v) -> std::string {
     std::string contents, error;
     if (!sim::AppendFile(v, p.limits.screen_bytes, "a screen file", contents, error)) {
       return "--screen: " + error;
     }
     // Assigning replaces the cells of an earlier --screen or of a recording's screen file.
     p.options.scenario.machine.screen.assign(contents.begin(), contents.end());
     return {};
   }},
  {"--mode", "N",
   "video mode at start (default 3; 7 monochrome; a\n"
   "graphics mode such as 4 or 13h)",
   [](Parsing& p, const std::string& v) -> std::string {
     const auto mode = ParseMode(v);
     // The upper bound is hexadecimal: "13h" and "19" pass, "20" is refused. The check also makes
     // the narrowing to a byte lossless.
     if (!mode || *mode < 0 || *mode > 0x13) return "--mode takes a video mode 0 to 13h";
     p.options.scenario.machine.video_mode = static_cast<uint8_t>(*mode);
     return {};
   }},
  {"--rows", "N", "text rows, 25 to 50 (default 25)",
   [](Parsing& p, const std::string& v) -> std::string {
     const auto rows = ParseInteger(v);
     if (!rows || *rows < 25 || *rows > 50) return "--rows takes 25 to 50";
     p.options.scenario.machine.rows = static_cast<int>(*rows);
     return {};
   }},
  {"--cursor", "COL,ROW",
   "cursor position at start, 1-based (default 1,1),\n"
   "within the screen's columns and rows",
   [](Parsing& p, const std::string& v) -> std::string {
     long long col = 0, row = 0;
     // Within the screen's columns and rows: looked at once every option is read.
     if (!ParsePair(v, col, row) || col < 1 || col > 80 || row < 1 || row > pc::video::kMostRows) {
       return kCursorRange;
     }
     p.options.scenario.machine.cursor_col = static_cast<int>(col);
     p.options.scenario.machine.cursor_row = static_cast<int>(row);
     return {};
   }},
  {"--cursor-shape", "S,E", "cursor start and end scan lines at start",
   [](Parsing& p, const std::string& v) -> std::string {
     long long start = 0, end = 0;
     if (!ParsePair(v, start, end) || start < 0 || start > 255 || end < 0 || end > 255) {
       return "--cursor-shape takes START,END scan lines, each 0 to 255";
     }
     p.options.scenario.machine.cursor_start = static_cast<uint8_t>(start);
     p.options.scenario.machine.cursor_end = static_cast<uint8_t>(end);
     // Records that a shape was given, which the two numbers cannot tell when they happen to equal
     // the values already there.
     p.options.scenario.machine.cursor_shape_given = true;
     return {};
   }},
  {"--heap", "BYTES",
   "free heap for the program (default 65536); with\n"
   "--exe, DOS has memory for the program and that\n"
   "heap, in whole paragraphs (64 KiB in all at most)",
   [](Parsing& p, const std::string& v) -> std::string {
     const auto bytes = ParseInteger(v);
     // The most is 640 * 1024 bytes.
     if (!bytes || *bytes < 0 || *bytes > 655360) return "--heap takes 0 to 655360 bytes";
     p.options.scenario.heap_bytes = static_cast<size_t>(*bytes);
     return {};
   }},
  {"--mouse", "", "a mouse driver is installed",
   [](Parsing& p, const std::string&) -> std::string {
     p.options.scenario.machine.mouse_installed = true;
     return {};
   }},
  {"--path", "TEXT", "the program's own full path (parameter 0)",
   [](Parsing& p, const std::string& v) -> std::string {
     p.options.scenario.machine.program_path = v;
     // Kept apart from the text so that an explicitly given path can be told from one never given,
     // even if it is empty.
     p.options.path_given = true;
     return {};
   }},
  {"--clock", "\"YYYY-MM-DD HH:MM:SS\"",
   "date and time at start\n"
   "(default 2026-12-20 09:30:00)",
   [](Parsing& p, const std::string& v) -> std::string {
     const auto calendar = ParseClock(v);
     if (!calendar) {
       return "--clock: \"" + messages::Name(v) + "\" is not a date and time" +
              " (\"YYYY-MM-DD HH:MM:SS\", 1980 to 2099)";
     }
     p.options.scenario.clock = *calendar;
     return {};
   }},
  {"--flags", "HEX", "keyboard flag byte at 0040:0017 at start",
   [](Parsing& p, const std::string& v) -> std::string {
     // Bare hex digits are expected: "20" gives 32, while "0x20" fails at the x.
     const auto flags = ParseInteger(v, 16);
     if (!flags || *flags < 0 || *flags > 0xFF) return "--flags takes a byte in hex";
     p.options.scenario.machine.keyboard_flags = static_cast<uint8_t>(*flags);
     return {};
   }},
  {"--printer", "MODE",
   "LPT1: ready, absent, offline, paperout, fault or\n"
   "failure (default ready)",
   [](Parsing& p, const std::string& v) -> std::string {
     using sim::PrinterMode;
     static constexpr std::pair<std::string_view, PrinterMode> kModes[] = {
         {"ready", PrinterMode::kReady},       {"absent", PrinterMode::kAbsent},
         {"offline", PrinterMode::kOffline},   {"paperout", PrinterMode::kPaperOut},
         {"fault", PrinterMode::kFault},       {"failure", PrinterMode::kGeneralFailure},
     };
     // Names are compared exactly, so "Ready" or "paper" matches no mode and reaches the error
     // below.
     for (const auto& [name, mode] : kModes) {
       if (v == name) {
         p.options.scenario.printer = mode;
         return {};
       }
     }
     return "--printer takes ready, absent, offline, paperout, fault or failure";
   }},
  {"--printer-fail-after", "N", "bytes the printer accepts before its fault",
   [](Parsing& p, const std::string& v) -> std::string {
     const auto bytes = ParseInteger(v);
     // Zero is allowed.
     if (!bytes || *bytes < 0) return "--printer-fail-after takes a number of bytes";
     p.options.scenario.printer_fail_after = static_cast<size_t>(*bytes);
     return {};
   }},
  {"--printer-pdf", "FILE",
   "also write what LPT1 received as a PDF: a page a\n"
   "sheet of a text printer (10 cpi, 6 lpi), on the\n"
   "paper of QUILLA_PAPER (else /etc/papersize, the\n"
   "locale's LC_PAPER, A4)",
   [](Parsing& p, const std::string& v) -> std::string {
     if (v.empty()) return "--printer-pdf needs the name of the PDF file";
     p.options.printer_pdf = v;
     return {};
   }},
  {"--max-ms", "N",
   "stop a run after N ms of the program's own virtual\n"
   "time; waiting for the next key does not count, so a\n"
   "recording's pauses never stop it (default 600000)",
   [](Parsing& p, const std::string& v) -> std::string {
     const auto ms = ParseInteger(v);
     if (!ms || *ms < 1 || *ms > 86'400'000) return "--max-ms takes 1 to 86400000";
     // The option is in milliseconds and the machine counts microseconds. The longest run,
     // 86400000 ms, becomes 86400000000 us, more than 32 bits hold, so the value is widened before
     // the multiplication.
     p.options.scenario.machine.max_us = static_cast<uint64_t>(*ms) * 1000;
     return {};
   }},
  {"--png", "FILE", "also write the final screen as a PNG picture",
   [](Parsing& p, const std::string& v) -> std::string {
     p.options.png_file = v;
     return {};
   }},
  {"--png-snapshots", "DIR", "also write each {Snap} as DIR/snap-N.png, N from 1",
   [](Parsing& p, const std::string& v) -> std::string {
     p.options.png_snapshots = v;
     return {};
   }},
  {"--", "", "the end of the options: PROGRAM (or the first\n"
   "ARGUMENT, with --exe) comes next, even if it\n"
   "begins with --",
   [](Parsing&, const std::string&) -> std::string { return {}; }},  // read by the loop
  {"--apng", "FILE",
   "also write the run as an animated PNG: every screen\n"
   "for its time, the cursor blinking",
   [](Parsing& p, const std::string& v) -> std::string {
     p.options.apng_file = v;
     return {};
   }},
  {"--apng-scale", "N", "the animation's pixels N times as large (1 to 4)",
   [](Parsing& p, const std::string& v) -> std::string {
     const auto scale = ParseInteger(v);
     if (!scale || *scale < 1 || *scale > 4) return "--apng-scale takes 1 to 4";
     p.options.apng_scale = static_cast<int>(*scale);
     return {};
   }},
  {"--cast", "FILE",
   "also write the run as an asciicast v2 file: what the\n"
   "terminal display sends an 80 x 25 xterm-256color",
   [](Parsing& p, const std::string& v) -> std::string {
     p.options.cast_file = v;
     return {};
   }},
  {"--help", "", "this text",
   [](Parsing& p, const std::string&) -> std::string {
     // Only sets the flag; the main loop sees it right after this call and stops reading.
     p.options.help = true;
     return {};
   }},
  {"--version", "", "the version of pcsim",
   [](Parsing& p, const std::string&) -> std::string {
     p.options.version = true;
     return {};
   }},
}};
// clang-format on

// A new exit status is a row here (and a line of the manual page's EXIT
// STATUS section); apps/pcsim_run.cc ties the codes to its constants.
constexpr std::array<PcsimExitStatus, 5> kExitStatuses = {{
    {0, "the program ran, whatever its own exit code"},
    {1,
     "the font or cairo cannot be loaded (nothing is run), or a picture or\n"
     "the PDF cannot be written"},
    {2,
     "bad options, a file that cannot be read or is over its limit, a\n"
     "malformed key script, or an unknown program: nothing is run"},
    {3,
     "a DOS executable faulted on the emulated CPU, or the CPU emulator\n"
     "cannot be loaded (the reason goes to stderr)"},
    {70, "a fault of pcsim itself (reported on stderr)"},
}};

// Matches the whole name, so abbreviations are unknown options. The pointer goes into the constant
// table and stays valid for the program's life; null means no such option.
const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// A recording's head: comments "{#pcsim --OPTION VALUE}" with the start
// settings it was made with, "{#pcsim program NAME}" and "{#pcsim tail TEXT}".
// They take effect where --keys-file stands (options after it still
// change them). Only the settings of the PC at its start are taken, so a
// recording from elsewhere writes no file; its screen file is a name in the
// recording's own folder.
std::string ApplyRecordingHeader(Parsing& p, std::string_view script, const std::string& path) {
  // A list of what is allowed, so a newly added option stays out of recordings until it is named
  // here. Options that write files, such as --png or --cast, are refused because they are absent.
  static constexpr std::array<std::string_view, 10> kStartSettings = {
      "--screen", "--mode",  "--rows", "--cursor", "--cursor-shape",
      "--heap",   "--mouse", "--path", "--clock",  "--flags"};
  for (const std::string& comment : sim::LeadingComments(script)) {
    constexpr std::string_view kMark = "pcsim ";
    // Comments without the mark are ordinary remarks and are passed over without an error.
    if (!comment.starts_with(kMark)) continue;
    const std::string_view line = std::string_view(comment).substr(kMark.size());
    const size_t blank = line.find(' ');
    // Without a blank the whole line is the name, as in "--mouse". Only the first blank divides,
    // so "--clock 2026-12-20 09:30:00" keeps the blank inside its value.
    const std::string_view name = line.substr(0, blank);
    const std::string value(blank == std::string_view::npos ? "" : line.substr(blank + 1));
    const auto refuse = [&](std::string_view why) {
      return "--keys-file: " + messages::Name(path) + ": {#pcsim " + messages::Name(line, 60) +
             "} " + std::string(why);
    };
    // Only remembered here; whether it is used is known once the command line turns out to name no
    // program and no --exe.
    if (name == "program") {
      p.recorded_program = value;
      continue;
    }
    if (name == "tail") {
      p.recorded_tail = value;
      continue;
    }
    const Option* option = FindOption(name);
    // Both tests are needed: the first protects the use of the pointer below, the second refuses
    // options that exist but are not settings of the PC at its start.
    if (option == nullptr ||
        std::find(kStartSettings.begin(), kStartSettings.end(), name) == kStartSettings.end()) {
      return refuse("is not a start setting a recording may hold");
    }
    // The two sides differ exactly when a value is missing or is one too many: "--rows" alone and
    // "--mouse 1" are both refused. This stands in for the main loop's handling of values, which a
    // recording does not pass through.
    if (option->value.empty() != value.empty()) {
      return refuse(value.empty() ? "needs a value" : "takes no value");
    }
    // Handled here instead of through the option's own function, because that one opens whatever
    // path it is given.
    if (name == "--screen") {
      // Only a regular file beside the recording: a recording from
      // elsewhere reads nothing else of this machine.
      if (value.find('/') != std::string::npos || value == "." || value == "..") {
        return refuse("must name a file in the recording's own folder");
      }
      std::string contents, error;
      // The recording's path is passed along so that the name is looked for beside the recording,
      // not in the current directory.
      if (!sim::AppendFileBeside(path, value, p.limits.screen_bytes, "a screen file", contents,
                                 error)) {
        return "--keys-file: " + messages::Name(path) + ": --screen: " + error;
      }
      p.options.scenario.machine.screen.assign(contents.begin(), contents.end());
      continue;
    }
    // The command line's own function does the work, so a recording's value meets the same ranges
    // and messages. Settings before a bad one have been stored by then, but the error ends the
    // parse.
    if (std::string error = option->take(p, value); !error.empty()) {
      return "--keys-file: " + messages::Name(path) + ": " + error;
    }
  }
  return {};
}

// The options' lines of the help: name and value, then the help at column
// 25 (or two blanks on when the name is longer), later lines under it.
std::string OptionsHelp() {
  constexpr size_t kColumn = 25;
  std::string text;
  for (const Option& option : kOptions) {
    std::string left = "  ";
    left += option.name;
    if (!option.value.empty()) {
      left += ' ';
      left += option.value;
    }
    // "  --exe FILE" is 12 characters and gets 13 blanks to reach column 25. The --clock entry is
    // 31 long, already past the column, and gets two blanks so that its help does not touch it.
    left += left.size() < kColumn ? std::string(kColumn - left.size(), ' ') : "  ";
    text += left;
    std::string_view help = option.help;
    for (size_t line = 0;; ++line) {
      const size_t end = help.find('\n');
      // The first line follows the option's name directly; later ones need the whole margin.
      if (line > 0) text += std::string(kColumn, ' ');
      text += help.substr(0, end);
      text += '\n';
      // The last line has no newline of its own. It has been added by now, since substr with npos
      // as its length takes all that is left.
      if (end == std::string_view::npos) break;
      help.remove_prefix(end + 1);
    }
  }
  return text;
}

// Where the key script goes wrong: the fault's place and what it is, then a
// line of the script around it (never longer than a terminal's line,
// control characters escaped) with a caret under the fault.
std::string ScriptFault(const std::string& keys, const sim::ScriptError& error) {
  constexpr size_t kExcerptWidth = 72;
  size_t caret = 0;
  // Also sets caret to the fault's column within the excerpt, which differs from the offset in the
  // script once the excerpt is cut or characters are escaped.
  const std::string excerpt = messages::Excerpt(keys, error.offset, kExcerptWidth, &caret);
  // The offset counts from 0 and the message from 1. The excerpt and the caret line begin with the
  // same two blanks, so the caret stays under the fault.
  return "malformed key script at byte " + std::to_string(error.offset + 1) + ": " + error.message +
         "\n  " + excerpt + "\n  " + std::string(caret, ' ') + "^";
}

// What pcsim is and does, up to its options.
std::string UsageIntroduction(std::string_view name) {
  // A string_view cannot be joined with + to the literals below, hence the string.
  const std::string shown(name);
  // The tail's limit is printed from the constant the parser checks against, so the text and the
  // check cannot drift apart.
  return "usage: " + shown + " [OPTIONS] [--] PROGRAM [ARGUMENT...]\n" + "       " + shown +
         " [OPTIONS] --exe FILE.COM [--] [ARGUMENT...]\n"
         "\n"
         "Runs PROGRAM on a simulated PC with scripted devices and prints what\n"
         "happened as one JSON object. The ARGUMENTs become the DOS command tail,\n"
         "joined by single spaces after a leading one: at most " +
         std::to_string(pc::psp::kTypedTailMax) +
         " bytes in all,\n"
         "so that DOS's CR still fits after them. Time is virtual: delays and\n"
         "tones pass at once.\n"
         "\n"
         "Programs: calc, orderform\n"
         "\n"
         "With --exe, a DOS .COM program (such as CALC.COM of the dos build) runs\n"
         "instead, its real code on an emulated 386 in real mode, with the same\n"
         "simulated PC serving its interrupts, memory and ports. Its text_attr is\n"
         "not known outside the program and shows as \"00\".\n"
         "\n";
}

// How a run ends when the keys run out, recordings, animations.
std::string RunsHelp() {
  return "\n"
         "When the keys run out while the program waits for one, the run ends\n"
         "there: \"waiting\" is true and \"exit_code\" null.\n"
         "\n"
         "Recordings: QUILLA_RECORD=FILE makes calc and orderform on a terminal\n"
         "write their session as a key script, its head {#pcsim ...} comments\n"
         "with the program, its command tail and the PC's start settings, and the\n"
         "host screen beside it as FILE.screen. --keys-file FILE takes those\n"
         "settings where it stands (options after it still change them); only\n"
         "start settings are taken, the screen only as a regular file in the\n"
         "recording's own folder, never through a symbolic link.\n"
         "Without a PROGRAM on the command line the recording's own runs.\n"
         "\n"
         "Animations (--apng, --cast) hold every screen the program presented\n"
         "that differs from the one before, from the machine time it was shown;\n"
         "screens that lasted no millisecond do not show, and the last one stays\n"
         "a second past the run's end in the APNG. The APNG's cursor blinks as a\n"
         "VGA's (8 frames on, 8 off, at 70 Hz); its blinking characters stay lit.\n"
         "\n";
}

// The bounds put on what a run is given and makes.
std::string LimitsHelp() {
  // A default object supplies the numbers, so the help shows the standard limits even when a
  // caller gives ParsePcsimOptions others.
  const InputLimits limits;
  // Shifting right by 20 turns bytes into whole MiB: the cast's 64 * 1024 * 1024 bytes show as 64.
  // A limit that is no multiple of a MiB would be shown rounded down.
  return "Limits: a key script of " + std::to_string(limits.key_script_bytes) +
         " bytes (all --keys and --keys-file\n"
         "together) with at most " +
         std::to_string(limits.snapshots) + " {Snap}; a screen file of " +
         std::to_string(limits.screen_bytes) +
         " bytes;\n"
         "an executable of 65280 bytes (all a .COM file can hold); an animation\n"
         "of " +
         std::to_string(kMaxAnimationScreens) +
         " screens (for an APNG, those that show), an APNG of " +
         std::to_string(picture::AnimationLimits{}.frames) + " frames\nand " +
         std::to_string(picture::AnimationLimits{}.bytes >> 20) + " MiB, a cast of " +
         std::to_string(kMaxCastBytes >> 20) +
         " MiB (past them none is written, exit 1).\n"
         "Pictures and casts go into place only when whole. A DOS\n"
         "executable that runs 20 s without an interrupt, or makes 100000\n"
         "interrupts and port accesses in a row without waiting, delaying or\n"
         "taking input, is stopped as faulty.\n"
         "\n";
}

// The JSON object's fields and the pictures.
std::string OutputHelp() {
  return "Output fields: program, exit_code, waiting, time_limit, screen (mode,\n"
         "rows, columns, text: a string a row with code page 437 glyphs in UTF-8,\n"
         "attr: two hex digits a cell), cursor (col, row, start, end, visible),\n"
         "text_attr (the run time's current attribute), speaker (start_ms,\n"
         "freq_hz, duration_ms of each tone), printer (the bytes LPT1 received,\n"
         "hex), console (what went to standard output through DOS), snapshots\n"
         "(screen and cursor at each {Snap}), elapsed_ms.\n"
         "\n"
         "Pictures are 9 x 16 pixels a cell in the VGA colours, with the console\n"
         "font Uni2-VGA16 (and FullGreek-VGA16 for the symbols it lacks) from\n"
         "$QA_CONSOLE_FONTS or /usr/share/consolefonts (Debian's console-setup-linux).\n"
         "\n";
}

// The exit statuses, a meaning's further lines under its first.
std::string ExitStatusHelp() {
  std::string text;
  for (const PcsimExitStatus& status : kExitStatuses) {
    std::string line = "  " + std::to_string(status.code);
    // Pads the number to six columns, so "  0" and "  70" are followed by meanings that start at
    // the same place.
    line.resize(6, ' ');
    std::string_view meaning = status.meaning;
    for (;;) {
      const size_t end = meaning.find('\n');
      text += line + std::string(meaning.substr(0, end)) + "\n";
      if (end == std::string_view::npos) break;
      meaning.remove_prefix(end + 1);
      // From the second line on, blanks replace the number and keep the text aligned with the
      // first line.
      line = std::string(6, ' ');
    }
  }
  return text;
}

}  // namespace

// Joins the sections in reading order. Each brings its own closing newline, and the headings add
// blank lines only where the section before has none.
std::string PcsimUsage(std::string_view name) {
  std::string text = UsageIntroduction(name);
  text += "Options:\n";
  text += OptionsHelp();
  text += "\nKey scripts:\n";
  text += sim::KeyScriptHelp();
  text += RunsHelp();
  text += LimitsHelp();
  text += OutputHelp();
  text += "Exit status:\n";
  text += ExitStatusHelp();
  return text;
}

// The names come in the table's order and include "--" itself. They are views of constant text, so
// they outlive the vector.
std::vector<std::string_view> PcsimOptionNames() {
  std::vector<std::string_view> names;
  for (const Option& option : kOptions) names.push_back(option.name);
  return names;
}

// The span refers to the constant table and stays valid after the call.
std::span<const PcsimExitStatus> PcsimExitStatuses() {
  return kExitStatuses;
}

// Works in a fixed order: options, then the program, then the cursor, the tail and the key script.
// The index i is carried through: after the loop it stands at the first argument that is no
// option, and what is left beyond the program becomes the tail. The first error ends the work, so
// when several things are wrong only the earliest in this order is reported. No program is run
// here, though options may already have read files.
PcsimParse ParsePcsimOptions(const std::vector<std::string>& args, const InputLimits& limits) {
  PcsimParse parse;
  PcsimOptions& o = parse.options;
  // Returns a copy of the result with the error set, so each check can leave in one statement.
  auto fail = [&](std::string message) {
    parse.ok = false;
    parse.error = std::move(message);
    return parse;
  };
  Parsing p{o, limits, {}, {}, {}};
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Tested before the lookup because the table has a row for "--" too, there for the help;
    // looked up, it would be an option without effect and the loop would go on.
    if (arg == "--") {  // the end of the options: what follows is PROGRAM and its tail
      ++i;
      break;
    }
    // The first argument without two dashes ends the options. What follows belongs to the program,
    // so in "calc --mouse" the --mouse goes into the tail. A single dash, as in "-x", starts no
    // option either.
    if (!arg.starts_with("--")) break;
    const Option* option = FindOption(arg);
    if (option == nullptr) return fail("unknown option " + messages::Name(arg));
    static const std::string kNoValue;
    // Must come before the next line, which steps to the value without looking whether one is
    // there.
    if (!option->value.empty() && i + 1 >= args.size()) return fail(arg + " needs a value");
    // Takes the next argument whatever it looks like, so a value may itself begin with "--". The
    // extra step keeps the loop from reading it again as an option.
    const std::string& value = option->value.empty() ? kNoValue : args[++i];
    if (std::string error = option->take(p, value); !error.empty()) return fail(error);
    // Leaves before the checks below, so --help works without a PROGRAM. A mistake before it is
    // still reported; one after it is never seen.
    if (o.help || o.version) return parse;
  }
  std::string arguments;
  // With --exe every remaining argument goes to the executable, and a program or tail named by a
  // recording is not used.
  if (o.exe_file.empty()) {
    if (i >= args.size() && p.recorded_program.empty()) return fail("no PROGRAM named");
    if (i >= args.size()) {
      // A recording's own program, with its own command tail.
      o.program = p.recorded_program;
      arguments = p.recorded_tail;
    } else {
      // Stepping past the name leaves only the arguments for the tail. A program named here also
      // drops the recorded tail.
      o.program = args[i++];
    }
  }
  const pc::machine::MachineConfig& machine = o.scenario.machine;
  // In a graphics mode the --rows value has no say and the standard row count bounds the cursor.
  const int rows =
      pc::video::IsTextMode(machine.video_mode) ? machine.rows : pc::video::kStandardRows;
  // The exact check, now that mode and rows are final. "--cursor 60,1 --mode 1" passed the
  // option's own limit of 80 columns but fails here, as that mode has 40.
  if (machine.cursor_col > pc::video::ColumnsOfMode(machine.video_mode) ||
      machine.cursor_row > rows) {
    return fail(kCursorRange);
  }
  // Arguments are joined by single blanks, so "a" and "b c" become "a b c" and the division
  // between them is lost. With a recorded tail no arguments are left and the loop adds nothing.
  for (; i < args.size(); ++i) arguments += (arguments.empty() ? "" : " ") + args[i];
  // The tail as DOS passes it: a blank, the arguments, and a CR after them
  // that must still fit in the prefix.
  std::vector<uint8_t> tail = sim::CommandTail(arguments);
  // Measured on the finished tail, so a recorded one is held to the same limit as a typed one.
  if (tail.size() > pc::psp::kTypedTailMax) {
    return fail("the command tail, its leading blank counted, is " + std::to_string(tail.size()) +
                " bytes: DOS takes at most " + std::to_string(pc::psp::kTypedTailMax));
  }
  o.scenario.machine.command_tail = std::move(tail);
  // Parsed only now because the pieces of --keys and --keys-file form one script; parsing them
  // singly would refuse an element split between two options and count snapshots apiece.
  sim::ParsedScript script = sim::ParseKeyScript(p.keys, limits.snapshots);
  // The fault's offset is into the joined script, so the excerpt is cut from p.keys and not from a
  // single option's value.
  if (!script.ok) return fail(ScriptFault(p.keys, script.error));
  // The steps move: a long script is held once.
  o.scenario.keys = std::move(script.steps);
  return parse;
}

}  // namespace apps
