#include "term/documents.h"

#include <array>

#include "term/front_end.h"
#include "term/printers/printers.h"

namespace term {
namespace {

// A new setting is a row here (and a row of docs/settings.md's table, and an
// entry in the ENVIRONMENT section of each program's manual page).
constexpr std::array kSettings = {
    SettingDoc{"QUILLA_PRINTER",
               "PATH, file:PATH, device:PATH (or a path under /dev/), lp:QUEUE, lp-raw:QUEUE, "
               "pdf:FILE",
               "LPT1.PRN in the working directory, never through a symbolic link",
               "where LPT1 goes: a file each run adds its pages to; a printer device, sent the "
               "bytes as they are, which only a text printer prints; a CUPS queue, as a text job "
               "laid out as the text printer's page, one sheet on any printer (lp:), or as the raw "
               "bytes for a queue that is a text printer (lp-raw:); or a PDF of the page, a new "
               "file each run (pdf:); a form holds a file or device for itself until it ends",
               kOrderform},
    SettingDoc{"QUILLA_PAPER", "a4, letter or legal",
               "/etc/papersize's, else the locale's LC_PAPER, else a4",
               "the paper of a PDF (pdf:FILE); a CUPS queue prints on its own", kOrderform},
    SettingDoc{"QUILLA_PRINTER_TIMEOUT", "seconds, more than 0 and at most 3600", "10",
               "how long a printer may take no byte, or another program's form may hold it, "
               "before it is \"not ready\"",
               kOrderform},
    SettingDoc{"QUILLA_SOUND", "on, 1, yes, true; off, 0, no, false", "on",
               "the PC's speaker; off silences it"},
    SettingDoc{"QUILLA_ALSA_DEVICE", "an ALSA PCM", "\"default\"",
               "where the speaker plays, opened (and ALSA loaded) when the first tone sounds; "
               "the terminal bell when none opens within 250 ms"},
    SettingDoc{"QUILLA_HOST_SCREEN", "auto, tmux, vcsa, blank, or a screen file", "auto",
               "the screen the program starts over: the tmux pane, the Linux console, a blank "
               "one, or 4000 bytes of cells (and the cursor's column and row)"},
    SettingDoc{"QUILLA_MOUSE", "on, 1, yes, true; off, 0, no, false", "off",
               "installs the PC's mouse driver and reads the terminal's mouse"},
    SettingDoc{"QUILLA_DOS_PATH", "a DOS path", "C:\\QUILLA\\CALC.EXE or C:\\QUILLA\\ORDERFRM.EXE",
               "the program's own path (its parameter 0)"},
    SettingDoc{"QUILLA_TERMINFO_OFF", "terminfo names, separated by commas or spaces", "none",
               "capabilities of the terminal's entry not to use, for a terminal that does not do "
               "what its entry says; rep is used only once the terminal has answered a probe of "
               "it; cup, which places the cursor, cannot be switched off; Ss and Cs leave the "
               "cursor's shape and colour alone (the terminal is then not asked for the user's)"},
    SettingDoc{"NO_COLOR", "any value but the empty one", "unset",
               "the screen as on a terminal without colours"},
    SettingDoc{"QUILLA_RECORD", "a file", "none",
               "writes the session as a key script that pcsim --keys-file FILE replays (the "
               "host screen beside it as FILE.screen); a file that cannot be written, or a FIFO "
               "without a reader, is refused at start, and nothing is changed until the program "
               "first looks for a key"},
    SettingDoc{"QUILLA_RECORD_MIN_PAUSE", "milliseconds, 0 to 60000", "20",
               "pauses shorter than this between recorded keys are left out; 0 keeps every one"},
    SettingDoc{"QUILLA_RECORD_TIMEOUT", "seconds, more than 0 and at most 3600", "10",
               "how long the reader of a recording that goes to a FIFO or pipe may take nothing "
               "before the recording stops (the program goes on)"},
};

// A new exit status is a row here (and a line of the EXIT STATUS section of
// each program's manual page).
constexpr std::array kExitStatuses = {
    ExitStatusDoc{0, false, "after Esc, without /QX, or after --help or --version", kCalc},
    ExitStatusDoc{0, false, "after a whole run (Ctrl-C at the prompt too), --help or --version",
                  kOrderform},
    ExitStatusDoc{255, false, "after Ctrl-C, the PC's Ctrl-Break", kCalc},
    ExitStatusDoc{3, false, "LPT1 could not be opened: DOS error 3, path not found", kOrderform},
    ExitStatusDoc{5, false, "LPT1 could not be opened: DOS error 5, access denied", kOrderform},
    ExitStatusDoc{152, false, "a printer write failed: critical error 02h, not ready", kOrderform},
    ExitStatusDoc{159, false, "a printer write failed: critical error 09h, out of paper",
                  kOrderform},
    ExitStatusDoc{160, false, "a printer write failed: critical error 0Ah, write fault",
                  kOrderform},
    ExitStatusDoc{162, false, "a printer write failed: critical error 0Ch, general failure",
                  kOrderform},
    ExitStatusDoc{kSpoolFailedExitCode, false,
                  "the CUPS job failed, or the PDF could not be written, after the program had "
                  "sent the whole form",
                  kOrderform},
    ExitStatusDoc{kExitNoTerminal, false,
                  "no terminal (standard input and output are none, and no /dev/tty), or one "
                  "that cannot place the cursor"},
    ExitStatusDoc{kExitBadSetting, false,
                  "a setting's value is wrong, or switches off what the display needs (cup)"},
    ExitStatusDoc{kExitQuitKey, false, "the quit key ended it from outside the PC"},
    ExitStatusDoc{128, true,
                  "signal N ended it, the terminal restored first (in the background only its "
                  "line settings; SIGPIPE and SIGXFSZ are ignored: a failed write is an error "
                  "instead)"},
};

// The line end is not counted: a line of exactly 80 characters still fits.
constexpr size_t kWidth = 80;

// `text` in lines of at most kWidth columns, each `indent` blanks in, the
// first after `head` (which the indent must pass).
std::string Wrapped(std::string head, std::string_view text, size_t indent) {
  // Finished lines collect in `out`, while `line` is the one still being filled.
  std::string out;
  std::string line = std::move(head);
  // Pads the head so that the first word starts in the same column as the lines below it. A head
  // already as long as the indent gets no padding, and the first word would then touch it.
  if (line.size() < indent) line.resize(indent, ' ');
  // True while the line holds only its head or its indent. The next word then needs no blank
  // before it and is placed whatever its length, so a word too long for the width runs past it on
  // its own line instead of leaving an empty one behind.
  bool first_word = true;
  while (!text.empty()) {
    const size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    // Without a further blank this was the last word, and the empty rest ends the loop. Only one
    // blank is taken off, so two in a row give an empty word and both stay in the text, unless a
    // line breaks there.
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // The 1 is the blank that would join the word to the line: at 70 characters a word of 9 makes
    // 80 and stays, a word of 10 makes 81 and starts a new line.
    if (!first_word && line.size() + 1 + word.size() > kWidth) {
      out += line + "\n";
      line = std::string(indent, ' ');
      first_word = true;
    }
    if (!first_word) line += ' ';
    line += word;
    first_word = false;
  }
  // The last line is still pending here. With an empty text it is the padded head alone.
  return out + line + "\n";
}

}  // namespace

// The match is exact, including case. The 0 for an unknown name shares no bit with any row, so the
// help functions then return their heading alone.
unsigned DocumentedProgramOf(std::string_view program) {
  if (program == "calc") return kCalc;
  if (program == "orderform") return kOrderform;
  return 0;
}

// The span points at a table with static storage, so it stays valid for the whole run.
std::span<const SettingDoc> SettingDocs() {
  return kSettings;
}

std::span<const ExitStatusDoc> ExitStatusDocs() {
  return kExitStatuses;
}

// The N is printed literally, since the signal's number is not known to the table: code 128 with
// `plus_signal` gives "128 + N", code 255 without it gives "255".
std::string ExitStatusText(const ExitStatusDoc& status) {
  return std::to_string(status.code) + (status.plus_signal ? " + N" : "");
}

std::string SettingsHelp(std::string_view program) {
  const unsigned bit = DocumentedProgramOf(program);
  std::string text = "Settings are environment variables (the command line carries none):\n";
  for (const SettingDoc& s : kSettings) {
    if ((s.programs & bit) == 0) continue;
    text += Wrapped("  " + std::string(s.name), s.values, 4 + s.name.size());
    // "(default: " apart from its blank: the compiler stores a short text
    // as immediates, and the whole word within the first eight bytes keeps
    // a misspelt part of it out of the binary's strings.
    text += Wrapped(
        "", std::string(s.meaning) + ' ' + "(default: " + std::string(s.default_value) + ")", 6);
  }
  return text;
}

std::string ExitStatusHelp(std::string_view program) {
  const unsigned bit = DocumentedProgramOf(program);
  std::string text = "Exit status:\n";
  for (const ExitStatusDoc& e : kExitStatuses) {
    if ((e.programs & bit) == 0) continue;
    // The longest status text, "128 + N", makes a head of 9 characters; 11 leaves two blanks after
    // it and lines up the meanings of the shorter codes. A longer status text would need a larger
    // indent.
    text += Wrapped("  " + ExitStatusText(e), e.meaning, 11);
  }
  return text;
}

}  // namespace term
