#include "apps/pcsim_options.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include "sim/key_script.h"

namespace apps {
namespace {

std::optional<long long> ParseInteger(const std::string& text, int base = 10) {
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A mode number: decimal, or hexadecimal as 0x13 or 13h.
std::optional<long long> ParseMode(const std::string& text) {
  if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X"))) {
    return ParseInteger(text.substr(2), 16);
  }
  if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    return ParseInteger(text.substr(0, text.size() - 1), 16);
  }
  return ParseInteger(text);
}

bool ParsePair(const std::string& text, long long& a, long long& b) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return false;
  const auto first = ParseInteger(text.substr(0, comma));
  const auto second = ParseInteger(text.substr(comma + 1));
  if (!first || !second) return false;
  a = *first;
  b = *second;
  return true;
}

bool ReadFile(const std::string& path, std::string& contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

std::string PcsimUsage() {
  std::string text =
      "usage: pcsim [OPTIONS] PROGRAM [ARGUMENT...]\n"
      "       pcsim [OPTIONS] --exe FILE.COM [ARGUMENT...]\n"
      "\n"
      "Runs PROGRAM on a simulated PC with scripted devices and prints what\n"
      "happened as one JSON object. The ARGUMENTs become the DOS command tail,\n"
      "joined by single spaces. Time is virtual: delays and tones pass at once.\n"
      "\n"
      "Programs: calc, orderform\n"
      "\n"
      "With --exe, a DOS .COM program (such as CALC.COM of the dos build) runs\n"
      "instead, its real code on an emulated 386 in real mode, with the same\n"
      "simulated PC serving its interrupts, memory and ports. Its text_attr is\n"
      "not known outside the program and shows as \"00\".\n"
      "\n"
      "Options:\n"
      "  --exe FILE             run the DOS executable FILE (.COM) on the emulated\n"
      "                         CPU; parameter 0 is C:\\ and its name unless --path\n"
      "  --keys SCRIPT          keys typed, in order (repeatable, concatenated)\n"
      "  --keys-file FILE       keys typed, from a file (line breaks are ignored)\n"
      "  --screen FILE          initial video memory: raw cells, character then\n"
      "                         attribute, 160 bytes a row\n"
      "  --mode N               video mode at start (default 3; 7 monochrome; a\n"
      "                         graphics mode such as 4 or 13h)\n"
      "  --rows N               text rows, 25 to 50 (default 25)\n"
      "  --cursor COL,ROW       cursor position at start, 1-based (default 1,1)\n"
      "  --cursor-shape S,E     cursor start and end scan lines at start\n"
      "  --heap BYTES           free heap for the program (default 65536); with\n"
      "                         --exe, DOS has memory for the program and that\n"
      "                         heap, in whole paragraphs (64 KiB in all at most)\n"
      "  --mouse                a mouse driver is installed\n"
      "  --path TEXT            the program's own full path (parameter 0)\n"
      "  --clock \"YYYY-MM-DD HH:MM:SS\"  date and time at start\n"
      "                         (default 2026-12-20 09:30:00)\n"
      "  --flags HEX            keyboard flag byte at 0040:0017 at start\n"
      "  --printer MODE         LPT1: ready, absent, offline, paperout, fault or\n"
      "                         failure (default ready)\n"
      "  --printer-fail-after N bytes the printer accepts before its fault\n"
      "  --max-ms N             stop a run that neither ends nor waits after N ms\n"
      "                         of virtual time (default 600000)\n"
      "  --png FILE             also write the final screen as a PNG picture\n"
      "  --png-snapshots DIR    also write each {Snap} as DIR/snap-N.png, N from 1\n"
      "  --help                 this text\n"
      "\n"
      "Key scripts:\n";
  text += sim::KeyScriptHelp();
  text +=
      "\n"
      "When the keys run out while the program waits for one, the run ends\n"
      "there: \"waiting\" is true and \"exit_code\" null.\n"
      "\n"
      "Output fields: program, exit_code, waiting, time_limit, screen (mode,\n"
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
      "\n"
      "Exit status: 0 when the program ran (whatever its own exit code), 2 for\n"
      "bad options or a malformed key script; then nothing is run. 1 when the\n"
      "font cannot be read (nothing is run) or a picture cannot be written.\n"
      "3 when a DOS executable faults on the emulated CPU (the reason goes to\n"
      "stderr).\n";
  return text;
}

PcsimParse ParsePcsimOptions(const std::vector<std::string>& args) {
  PcsimParse parse;
  PcsimOptions& o = parse.options;
  auto fail = [&](std::string message) {
    parse.ok = false;
    parse.error = std::move(message);
    return parse;
  };
  std::string keys;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!arg.starts_with("--")) break;
    if (arg == "--help") {
      o.help = true;
      return parse;
    }
    if (arg == "--mouse") {
      o.scenario.machine.mouse_installed = true;
      continue;
    }
    if (i + 1 >= args.size()) return fail(arg + " needs a value");
    const std::string& value = args[++i];
    if (arg == "--keys") {
      keys += value;
    } else if (arg == "--keys-file") {
      std::string contents;
      if (!ReadFile(value, contents)) return fail("cannot read the key file " + value);
      keys += contents;
    } else if (arg == "--screen") {
      std::string contents;
      if (!ReadFile(value, contents)) return fail("cannot read the screen file " + value);
      o.scenario.machine.screen.assign(contents.begin(), contents.end());
    } else if (arg == "--mode") {
      const auto mode = ParseMode(value);
      if (!mode || *mode < 0 || *mode > 0x13) return fail("--mode takes a video mode 0 to 13h");
      o.scenario.machine.video_mode = static_cast<uint8_t>(*mode);
    } else if (arg == "--rows") {
      const auto rows = ParseInteger(value);
      if (!rows || *rows < 25 || *rows > 50) return fail("--rows takes 25 to 50");
      o.scenario.machine.rows = static_cast<int>(*rows);
    } else if (arg == "--cursor") {
      long long col = 0, row = 0;
      if (!ParsePair(value, col, row) || col < 1 || col > 80 || row < 1 || row > 50) {
        return fail("--cursor takes COL,ROW with 1 <= COL <= 80 and 1 <= ROW <= 50");
      }
      o.scenario.machine.cursor_col = static_cast<int>(col);
      o.scenario.machine.cursor_row = static_cast<int>(row);
    } else if (arg == "--cursor-shape") {
      long long start = 0, end = 0;
      if (!ParsePair(value, start, end) || start < 0 || start > 255 || end < 0 || end > 255) {
        return fail("--cursor-shape takes START,END scan lines, each 0 to 255");
      }
      o.scenario.machine.cursor_start = static_cast<uint8_t>(start);
      o.scenario.machine.cursor_end = static_cast<uint8_t>(end);
      o.scenario.machine.cursor_shape_given = true;
    } else if (arg == "--heap") {
      const auto bytes = ParseInteger(value);
      if (!bytes || *bytes < 0 || *bytes > 655360) return fail("--heap takes 0 to 655360 bytes");
      o.scenario.heap_bytes = static_cast<size_t>(*bytes);
    } else if (arg == "--path") {
      o.scenario.machine.program_path = value;
      o.path_given = true;
    } else if (arg == "--clock") {
      int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
      char tail = 0;
      if (std::sscanf(value.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s,
                      &tail) != 6 ||
          y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
          s > 59 || h < 0 || mi < 0 || s < 0) {
        return fail("--clock takes \"YYYY-MM-DD HH:MM:SS\" between 1980 and 2099");
      }
      o.scenario.clock = pc::machine::Clock::Calendar{y, mo, d, h, mi, s};
    } else if (arg == "--flags") {
      const auto flags = ParseInteger(value, 16);
      if (!flags || *flags < 0 || *flags > 0xFF) return fail("--flags takes a byte in hex");
      o.scenario.machine.keyboard_flags = static_cast<uint8_t>(*flags);
    } else if (arg == "--printer") {
      using sim::PrinterMode;
      if (value == "ready")
        o.scenario.printer = PrinterMode::kReady;
      else if (value == "absent")
        o.scenario.printer = PrinterMode::kAbsent;
      else if (value == "offline")
        o.scenario.printer = PrinterMode::kOffline;
      else if (value == "paperout")
        o.scenario.printer = PrinterMode::kPaperOut;
      else if (value == "fault")
        o.scenario.printer = PrinterMode::kFault;
      else if (value == "failure")
        o.scenario.printer = PrinterMode::kGeneralFailure;
      else
        return fail("--printer takes ready, absent, offline, paperout, fault or failure");
    } else if (arg == "--printer-fail-after") {
      const auto bytes = ParseInteger(value);
      if (!bytes || *bytes < 0) return fail("--printer-fail-after takes a number of bytes");
      o.scenario.printer_fail_after = static_cast<size_t>(*bytes);
    } else if (arg == "--max-ms") {
      const auto ms = ParseInteger(value);
      if (!ms || *ms < 1 || *ms > 86'400'000) return fail("--max-ms takes 1 to 86400000");
      o.scenario.machine.max_us = static_cast<uint64_t>(*ms) * 1000;
    } else if (arg == "--exe") {
      o.exe_file = value;
    } else if (arg == "--png") {
      o.png_file = value;
    } else if (arg == "--png-snapshots") {
      o.png_snapshots = value;
    } else {
      return fail("unknown option " + arg);
    }
  }
  if (o.exe_file.empty()) {
    if (i >= args.size()) return fail("no PROGRAM named");
    o.program = args[i++];
  }
  std::string tail;
  for (; i < args.size(); ++i) tail += (tail.empty() ? "" : " ") + args[i];
  if (tail.size() > 126) return fail("the command tail is longer than DOS's 126 characters");
  o.scenario.machine.command_tail = sim::CommandTail(tail);
  const sim::ParsedScript script = sim::ParseKeyScript(keys);
  if (!script.ok) {
    std::ostringstream message;
    message << "malformed key script at character " << script.error.offset + 1 << ": "
            << script.error.message << "\n  " << keys << "\n  "
            << std::string(script.error.offset, ' ') << "^";
    return fail(message.str());
  }
  o.scenario.keys = script.steps;
  return parse;
}

}  // namespace apps
