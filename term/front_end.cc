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

#include "messages/printable.h"
#include "pc/cp437.h"
#include "pc/machine/machine.h"
#include "runtime/run_time.h"
#include "term/host_screen.h"
#include "term/poll_watch.h"
#include "term/printer_report.h"
#include "term/printers.h"
#include "term/settings.h"
#include "term/signals.h"
#include "term/speaker.h"
#include "term/term_input.h"
#include "term/terminal_clock.h"
#include "term/terminal_display.h"
#include "term/terminal_type.h"
#include "term/tty_line.h"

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
  bool ok = false;
};

// The display and keyboard use the controlling terminal even when standard
// output goes to a file (which then gets the program's console text).
TerminalFiles OpenTerminal() {
  TerminalFiles files;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    files.ok = true;
    return files;
  }
  if (FILE* tty = std::fopen("/dev/tty", "r+")) {
    files.in = tty;
    files.out = tty;
    files.opened = tty;
    files.ok = true;
  }
  return files;
}

void Say(const FrontEndProgram& program, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", std::string(program.name).c_str(), line.c_str());
}

}  // namespace

int RunOnTerminal(const FrontEndProgram& program, int argc, char** argv) {
  // Only the character set is the locale's to say: the messages are in
  // English with their numbers as C writes them, and nothing else is loaded.
  std::setlocale(LC_CTYPE, "");
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  const Settings settings = ReadSettings([](const char* name) { return std::getenv(name); });
  TerminalFiles files = OpenTerminal();
  const int tty_fd = fileno(files.in);
  const auto refuse = [&](int code, const std::string& line) {
    Say(program, line);
    if (files.opened != nullptr) std::fclose(files.opened);
    return code;
  };
  // Before anything is opened or drawn: settings whose values make sense,
  // and a terminal that can show the screen.
  if (!settings.errors.empty()) {
    for (size_t i = 0; i + 1 < settings.errors.size(); ++i) Say(program, settings.errors[i]);
    return refuse(kExitBadSetting, settings.errors.back());
  }
  if (program.reports_printer && !settings.printer_problem.empty()) {
    return refuse(kExitBadSetting, settings.printer_problem);
  }
  const HostScreenLoad host_load = LoadHostScreen(settings, tty_fd);
  if (!host_load.error.empty()) {
    return refuse(kExitBadSetting, "QUILLA_HOST_SCREEN: " + host_load.error);
  }
  if (!files.ok) {
    return refuse(kExitNoTerminal,
                  "needs a terminal: standard input and output are not one, and there is no "
                  "/dev/tty");
  }
  if (const std::string problem = CursorAddressingProblem(""); !problem.empty()) {
    return refuse(kExitNoTerminal, problem);
  }
  const HostScreen& host = host_load.screen;
  InstallSignalHandlers();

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

  termios modes{};
  TtyLine::Options line_options;
  line_options.fd = tty_fd;
  line_options.quit_char = tcgetattr(tty_fd, &modes) == 0 ? QuitCharOf(modes) : 0x1C;
  line_options.utf8 = utf8;
  if (!utf8) line_options.high_bytes = HighBytesOfLocale();
  TtyLine line(line_options);

  TerminalDisplay::Options display_options;
  display_options.out = files.out;
  display_options.utf8 = utf8;
  display_options.mouse = settings.mouse;
  display_options.program_name = std::string(program.name);
  display_options.line = &line;
  display_options.quit_key = KeyName(line.quit_char());
  display_options.host = &host;
  display_options.on_frame = program.on_frame;
  TerminalDisplay display(display_options);

  TermInput::Options input_options;
  input_options.fd = tty_fd;
  input_options.mouse = settings.mouse;
  input_options.console_locks = locks.has_value();
  input_options.lock_flags = locks.value_or(0);
  TermInput input(input_options, line, display);
  // While keys wait that the program takes at once, frames are held back.
  display.SetInputPending([&input] { return input.Pending(); });

  HostSpeaker::Options speaker_options;
  speaker_options.enabled = settings.sound;
  speaker_options.device = settings.alsa_device;
  speaker_options.bell = [&display] { display.Bell(); };
  HostSpeaker speaker(speaker_options);

  std::unique_ptr<HostPrinter> printer = MakePrinter(settings.printer, settings.printer_timeout);

  pc::machine::RunResult result;
  std::string console;
  bool quit = false;
  {
    // The program reaches the machine through a bus that notes whether it
    // only waits for input, which tells the clock how long an idle poll may
    // sleep.
    PollWatch watch;
    TerminalClock clock(line, input, watch, program.instant_delays);
    pc::machine::Machine machine(
        config, pc::machine::Devices{&display, &input, &speaker, printer.get(), &clock});
    WatchingBus bus(machine, watch);
    bus.SetOnExit([&display] { display.ProgramEnded(); });
    display.SetStartView(machine.View());
    // While a slow printer is waited for, the screen shows the program's,
    // and the terminal is read: the quit key acts then too.
    printer->SetBeforeWait([&] { display.Show(machine.View()); });
    printer->SetWaiter([&line](int fd, short events, std::chrono::milliseconds timeout) {
      return line.WaitWith(fd, events, static_cast<uint64_t>(timeout.count()) * 1000);
    });
    std::vector<std::byte> heap(kHeapBytes);
    runtime::RunTime run_time(bus, heap);
    try {
      result = machine.Run([&](pc::Bus&) { program.main(run_time); });
      display.Flush();  // the last frame, held back if keys were still waiting
    } catch (const QuitKeyPressed&) {
      quit = true;
    }
    speaker.Finish(clock.NowUs());
    console = machine.console();
    printer->SetBeforeWait(nullptr);
    printer->SetWaiter(nullptr);
  }
  if (quit) {
    // Ended from outside the PC: the terminal back, and nothing more said.
    display.Abandon();
    printer->Abandon();
    if (files.opened != nullptr) std::fclose(files.opened);
    return kExitQuitKey;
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
      Say(program, "the terminal's input ended while the program waited for a key");
      break;
    case pc::machine::RunEnd::kTimeLimit:
      break;
  }
  if (program.reports_printer) {
    exit_code = PrinterExitCode(*printer, exit_code);
    for (const std::string& report : PrinterReport(program.name, *printer, exit_code)) {
      std::fprintf(stderr, "%s\n", report.c_str());
    }
  }
  // A source the settings named that was not there, in one line each.
  if (!host_load.note.empty()) {
    Say(program, "QUILLA_HOST_SCREEN: " + host_load.note + "; the screen started blank");
  }
  if (settings.alsa_device_named) {
    if (const std::string problem = speaker.problem(); !problem.empty()) {
      Say(program, "QUILLA_ALSA_DEVICE: \"" + messages::Printable(settings.alsa_device) + "\" " +
                       problem + "; the terminal bell rang instead");
    }
  }
  return exit_code;
}

}  // namespace term
