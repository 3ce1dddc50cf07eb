#include "term/front_end.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "pc/cp437.h"
#include "pc/machine/clocks.h"
#include "pc/machine/machine.h"
#include "runtime/run_time.h"
#include "term/curses_display.h"
#include "term/host_screen.h"
#include "term/printer_report.h"
#include "term/printers.h"
#include "term/settings.h"
#include "term/signals.h"
#include "term/speaker.h"
#include "term/term_input.h"

namespace term {
namespace {

// The same heap the headless runs give a program, so that both behave alike.
constexpr size_t kHeapBytes = 65536;

std::vector<uint8_t> CommandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail += ' ';
    tail += argv[i];
  }
  if (tail.size() > 126) tail.resize(126);
  return std::vector<uint8_t>(tail.begin(), tail.end());
}

// The program's console text for a Unix terminal or file: CR LF becomes LF,
// code page 437 bytes become UTF-8 where the locale has it.
std::string ConsoleText(const std::string& console, bool utf8) {
  std::string out;
  for (size_t i = 0; i < console.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(console[i]);
    if (c == '\r' && i + 1 < console.size() && console[i + 1] == '\n') continue;
    if (c >= 0x80 && utf8) {
      pc::cp437::AppendUtf8(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// What the locale's single-byte characters 80h..FFh are in code page 437.
HighByteMap HighBytesOfLocale() {
  HighByteMap map{};
  for (int b = 0x80; b < 0x100; ++b) {
    const char ch = static_cast<char>(b);
    wchar_t wide = 0;
    std::mbstate_t state{};
    if (std::mbrtowc(&wide, &ch, 1, &state) != 1) continue;
    if (const std::optional<uint8_t> cp = pc::cp437::FromUnicode(static_cast<char32_t>(wide))) {
      map[static_cast<size_t>(b - 0x80)] = *cp;
    }
  }
  return map;
}

struct TerminalFiles {
  FILE* in = stdin;
  FILE* out = stdout;
  FILE* opened = nullptr;
};

// The display and keyboard use the controlling terminal even when standard
// output goes to a file (which then gets the program's console text).
TerminalFiles OpenTerminal() {
  TerminalFiles files;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return files;
  if (FILE* tty = std::fopen("/dev/tty", "r+")) {
    files.in = tty;
    files.out = tty;
    files.opened = tty;
  }
  return files;
}

}  // namespace

int RunOnTerminal(const FrontEndProgram& program, int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const Settings settings = ReadSettings([](const char* name) { return std::getenv(name); });
  if (program.reports_printer && !settings.printer_problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", std::string(program.name).c_str(),
                 settings.printer_problem.c_str());
    return 2;
  }
  InstallSignalHandlers();
  TerminalFiles files = OpenTerminal();
  const int tty_fd = fileno(files.in);

  const HostScreen host = LoadHostScreen(settings, tty_fd);
  pc::machine::MachineConfig config;
  config.screen = host.cells;
  config.cursor_col = host.cursor_col + 1;
  config.cursor_row = host.cursor_row + 1;
  const std::optional<uint8_t> locks = ConsoleLockFlags(tty_fd);
  config.keyboard_flags = locks.value_or(0);
  config.mouse_installed = settings.mouse;
  config.command_tail = CommandTail(argc, argv);
  config.program_path =
      settings.dos_path.empty() ? std::string(program.dos_path) : settings.dos_path;
  config.max_us = std::numeric_limits<uint64_t>::max() / 2;  // a person may take their time

  CursesDisplay::Options display_options;
  display_options.out = files.out;
  display_options.in = files.in;
  display_options.utf8 = utf8;
  display_options.mouse = settings.mouse;
  display_options.program_name = std::string(program.name);
  CursesDisplay display(display_options);

  TermInput::Options input_options;
  input_options.fd = tty_fd;
  input_options.utf8 = utf8;
  input_options.mouse = settings.mouse;
  input_options.console_locks = locks.has_value();
  input_options.lock_flags = locks.value_or(0);
  if (!utf8) input_options.high_bytes = HighBytesOfLocale();
  TermInput input(input_options, display);

  HostSpeaker::Options speaker_options;
  speaker_options.enabled = settings.sound;
  speaker_options.device = settings.alsa_device;
  speaker_options.bell = [&display] { display.Bell(); };
  HostSpeaker speaker(speaker_options);

  std::unique_ptr<HostPrinter> printer = MakePrinter(settings.printer, settings.printer_timeout);
  pc::machine::RealClock clock;

  pc::machine::RunResult result;
  std::string console;
  {
    pc::machine::Machine machine(
        config, pc::machine::Devices{&display, &input, &speaker, printer.get(), &clock});
    display.SetStartView(machine.View());
    // While a slow printer is waited for, the screen shows the program's.
    printer->SetBeforeWait([&] { display.Present(machine.View()); });
    std::vector<std::byte> heap(kHeapBytes);
    runtime::RunTime run_time(machine, heap);
    result = machine.Run([&](pc::Bus&) { program.main(run_time); });
    speaker.Finish(clock.NowUs());
    console = machine.console();
    printer->SetBeforeWait(nullptr);
  }
  display.Stop();
  printer->Finish();
  if (files.opened != nullptr) std::fclose(files.opened);

  const std::string text = ConsoleText(console, utf8);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);

  int exit_code = 1;
  switch (result.end) {
    case pc::machine::RunEnd::kExited:
      exit_code = result.exit_code;
      break;
    case pc::machine::RunEnd::kWaiting:
      std::fprintf(stderr, "%s: the terminal's input ended while the program waited for a key\n",
                   std::string(program.name).c_str());
      break;
    case pc::machine::RunEnd::kTimeLimit:
      break;
  }
  if (program.reports_printer) {
    exit_code = PrinterExitCode(*printer, exit_code);
    for (const std::string& line : PrinterReport(program.name, *printer, exit_code)) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
  return exit_code;
}

}  // namespace term
