// calc and orderform on a real terminal: one source, built once for each
// program; QUILLA_PROGRAM names the program it runs.
#include <cstdio>
#include <cstring>
#include <string>

#include "apps/invoked_name.h"
#include "apps/programs.h"
#include "apps/terminal_run.h"
#include "apps/version.h"
#include "term/documents.h"

#ifndef QUILLA_PROGRAM
#error "QUILLA_PROGRAM must name the program"
#endif

namespace {

// "calc" gets the calculator's text and any other name the order form's. `name` is the command as
// it was started and fills the usage lines, while `program` picks the settings, the exit statuses
// and the manual page.
void PrintUsage(std::string_view program, const std::string& name) {
  if (program == "calc") {
    std::printf(
        "usage: %s /QX\n"
        "\n"
        "The Quillamonder pop-up calculator, on a simulated PC in this terminal.\n"
        "It pops up over the screen it is started on (inside tmux: the pane);\n"
        "without /QX it only says how to start it. Keys: digits, + - * /, = or\n"
        "Enter, C clear, M memory, D decimal places, F5 then the arrow keys to\n"
        "move it, Esc to end. Ctrl-C is the PC's Ctrl-Break (exit code 255). The\n"
        "terminal's quit key (Ctrl-\\ unless stty says otherwise) ends it from\n"
        "outside the PC at once (exit code %d); its suspend key (Ctrl-Z) stops it\n"
        "until fg.\n",
        name.c_str(), term::kExitQuitKey);
  } else {
    // These texts are printf formats: the arguments must stay in the order of %s and %d, and a
    // percent sign meant to be shown must be doubled.
    std::printf(
        "usage: %s\n"
        "\n"
        "Prints the Quillamonder mail order form to the PC's printer port LPT1\n"
        "(the file LPT1.PRN unless QUILLA_PRINTER says otherwise), on a simulated\n"
        "PC in this terminal: a prompt, a short tune, then any key prints the\n"
        "form (Ctrl-C too: at the prompt it is a key like any other). The\n"
        "terminal's quit key (Ctrl-\\ unless stty says otherwise) ends it at once\n"
        "without printing (exit code %d).\n"
        "\n"
        "Which printer: any printer with a CUPS queue (PDF, PostScript, laser,\n"
        "inkjet, driverless) QUILLA_PRINTER=lp:QUEUE, which prints the form on one\n"
        "sheet of its paper; a text (dot-matrix) printer lp-raw:QUEUE or its\n"
        "device (/dev/usb/lp0), which get the bytes as they are; no printer at\n"
        "all pdf:FILE, the page as a PDF.\n",
        name.c_str(), term::kExitQuitKey);
  }
  // The help strings are passed as arguments, not as the format, so a percent sign in them prints
  // as it is.
  std::printf("\n%s\n%s", term::SettingsHelp(program).c_str(),
              term::ExitStatusHelp(program).c_str());
  // `program` is a string_view, which need not end in a null, so it is copied into a std::string
  // before %s reads it.
  std::printf(
      "\n"
      "Any other command line is the DOS command tail, passed on as it is.\n"
      "\n"
      "  %s --help      this text\n"
      "  %s --version   the version\n"
      "\n"
      "See the manual page quilla-%s(1).\n",
      name.c_str(), name.c_str(), std::string(program).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // QUILLA_PROGRAM must match a name in the table of built-in programs; otherwise nothing is
  // started and the exit code is 2.
  const apps::Program* program = apps::FindProgram(QUILLA_PROGRAM);
  if (program == nullptr) {
    std::fprintf(stderr, "%s: not built in\n", QUILLA_PROGRAM);
    return 2;
  }
  const std::string invoked = apps::InvokedName(argv[0], QUILLA_PROGRAM);
  // Alone on the command line, these two are the front end's; with anything
  // else the command line is the DOS one.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    // argc counts the command itself, so 2 means a single argument. "calc --help x" has 3 and
    // reaches the DOS program as the tail " --help x".
    PrintUsage(program->name, invoked);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s (Quillamonder accessories) %s\n", invoked.c_str(), apps::kVersion);
    return 0;
  }
  term::FrontEndProgram entry;
  entry.name = program->name;
  entry.invoked_as = invoked;
  entry.dos_path = program->default_path;
  // Both tests use the name from the table, not the one the program was started by, so a renamed
  // or linked file behaves the same.
  entry.reports_printer = entry.name == "orderform";
  entry.pops_up = entry.name == "calc";
  // The PC's program ends at once without its switch, as on DOS; a person
  // on a terminal is told how to start it.
  if (entry.pops_up) {
    entry.nothing_shown_hint =
        "the calculator pops up only when started as \"" + invoked + " /QX\"";
  }
  // argv is passed on whole; RunOnTerminal leaves out argv[0] when it builds the command tail, and
  // its result becomes the exit code.
  return apps::RunOnTerminal(entry, program->main, argc, argv);
}
