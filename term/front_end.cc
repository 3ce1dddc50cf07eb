#include "term/front_end.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "messages/printable.h"
#include "paper/cairo_library.h"
#include "pc/cp437.h"
#include "term/display/terminal_type.h"
#include "term/display/terminfo.h"
#include "term/line/signals.h"
#include "term/printers/printer_report.h"

namespace term {
namespace {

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

// The display and keyboard use the controlling terminal even when standard
// output goes to a file (which then gets the program's console text).
bool OpenTerminal(TerminalStart& start) {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return true;
  if (FILE* tty = std::fopen("/dev/tty", "r+")) {
    start.in = tty;
    start.out = tty;
    start.opened = tty;
    return true;
  }
  return false;
}

void SayFor(std::string_view program, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", std::string(program).c_str(), line.c_str());
}

int Refuse(const FrontEndProgram& program, int code, const std::string& line) {
  SayFor(program.message_name(), line);
  return code;
}

// Why the settings do not let the run start, said on standard error, with
// its exit code; 0 when they do.
int SettingsRefusal(const FrontEndProgram& program, const Settings& settings) {
  if (!settings.errors.empty()) {
    for (size_t i = 0; i + 1 < settings.errors.size(); ++i)
      SayFor(program.message_name(), settings.errors[i]);
    return Refuse(program, kExitBadSetting, settings.errors.back());
  }
  if (program.reports_printer && !settings.printer_problem.empty()) {
    return Refuse(program, kExitBadSetting, settings.printer_problem);
  }
  // A PDF is written with cairo: one that cannot be loaded is said before
  // the prompt, not after the form.
  if (program.reports_printer && settings.printer.kind == PrinterKind::kPdf) {
    if (const std::string why = paper::CairoUnavailable(); !why.empty()) {
      return Refuse(program, kExitBadSetting,
                    "QUILLA_PRINTER=pdf:" + messages::Printable(settings.printer.where) +
                        " needs cairo, and " + why);
    }
  }
  return 0;
}

// The same for the screen the PC starts over and the terminal.
int TerminalRefusal(const FrontEndProgram& program, const TerminalStart& start,
                    bool have_terminal) {
  if (!start.host_load.error.empty()) {
    return Refuse(program, kExitBadSetting, "QUILLA_HOST_SCREEN: " + start.host_load.error);
  }
  if (!have_terminal) {
    return Refuse(program, kExitNoTerminal,
                  "needs a terminal: standard input and output are not one, and there is no "
                  "/dev/tty");
  }
  // What the display cannot draw without, after the capabilities the
  // settings switch off.
  if (const DisplayEntry entry = LoadDisplayEntry("", start.settings.capabilities_off);
      !entry.caps) {
    return Refuse(program, entry.by_setting ? kExitBadSetting : kExitNoTerminal, entry.problem);
  }
  return 0;
}

// Why the terminal was drawn with the fallback entry's sequences.
std::string FallbackNote() {
  const char* type = std::getenv("TERM");
  const std::string named = type == nullptr || *type == 0
                                ? std::string("TERM is not set")
                                : "TERM=" + messages::Printable(type) + " has no terminfo entry";
  return named + "; the screen was drawn as on an \"" + TerminalDisplay::kFallbackType +
         "\" terminal, without an alternate screen";
}

TtyLine::Options LineOptions(const TerminalStart& start) {
  termios modes{};
  TtyLine::Options options;
  options.fd = fileno(start.in);
  const bool have_modes = tcgetattr(options.fd, &modes) == 0;
  options.quit_char = have_modes ? QuitCharOf(modes) : kDefaultQuitChar;
  options.suspend_char = have_modes ? SuspendCharOf(modes) : kDefaultSuspendChar;
  options.utf8 = start.utf8;
  if (!start.utf8) options.high_bytes = HighBytesOfLocale();
  return options;
}

TerminalDisplay::Options DisplayOptions(const FrontEndProgram& program, const TerminalStart& start,
                                        TtyLine& line) {
  TerminalDisplay::Options options;
  options.out = start.out;
  options.utf8 = start.utf8;
  options.mouse = start.settings.mouse;
  options.colours = !start.settings.no_color;
  options.keep_host_cells = program.pops_up;
  options.capabilities_off = start.settings.capabilities_off;
  options.program_name = std::string(program.message_name());
  options.wait_dropping_input = [&line] {
    // What is typed while nothing can be seen is not kept for the program.
    line.Discard();
    line.Wait(std::nullopt);
    line.Discard();
  };
  options.quit_key = KeyName(line.quit_char());
  options.host = &start.host_load.screen;
  options.on_frame = program.on_frame;
  return options;
}

TermInput::Options InputOptions(const TerminalStart& start, std::optional<uint8_t> locks) {
  TermInput::Options options;
  options.fd = fileno(start.in);
  options.mouse = start.settings.mouse;
  options.console_locks = locks.has_value();
  options.lock_flags = locks.value_or(0);
  return options;
}

HostSpeaker::Options SpeakerOptions(const Settings& settings, TerminalDisplay& display) {
  HostSpeaker::Options options;
  options.enabled = settings.sound;
  options.device = settings.alsa_device;
  options.bell = [&display] { display.Bell(); };
  // The C library takes signal 33 for itself at the first thread start: it
  // ends the run as every other signal does again.
  options.thread_started = [] { TakeLibrarySignals(); };
  return options;
}

}  // namespace

std::unique_ptr<FrontEnd> FrontEnd::Open(const FrontEndProgram& program, int& refusal) {
  // Only the character set is the locale's to say: the messages are in
  // English with their numbers as C writes them, and nothing else is loaded.
  std::setlocale(LC_CTYPE, "");
  TerminalStart start;
  start.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  start.settings =
      ReadSettings([](const char* name) { return std::getenv(name); }, Terminfo::Names());
  const bool have_terminal = OpenTerminal(start);
  // Before anything is opened or drawn: settings whose values make sense,
  // and a terminal that can show the screen.
  refusal = SettingsRefusal(program, start.settings);
  if (refusal == 0) {
    start.host_load = LoadHostScreen(start.settings, fileno(start.in));
    refusal = TerminalRefusal(program, start, have_terminal);
  }
  if (refusal == 0 && !start.settings.record_file.empty()) {
    std::string error;
    start.recording = RecordingFiles::Open(start.settings.record_file, start.host_load.screen.cells,
                                           start.settings.record_timeout, error);
    if (!start.recording.open())
      refusal = Refuse(program, kExitBadSetting, "QUILLA_RECORD: " + error);
  }
  if (refusal != 0) {
    if (start.opened != nullptr) std::fclose(start.opened);
    return nullptr;
  }
  InstallSignalHandlers();
  return std::unique_ptr<FrontEnd>(new FrontEnd(program, std::move(start)));
}

FrontEnd::FrontEnd(const FrontEndProgram& program, TerminalStart start)
    : program_(program),
      start_(std::move(start)),
      lock_flags_(ConsoleLockFlags(fileno(start_.in))),
      line_(LineOptions(start_)),
      display_(DisplayOptions(program_, start_, line_)),
      input_(InputOptions(start_, lock_flags_), line_, display_),
      speaker_(SpeakerOptions(start_.settings, display_)),
      printer_(MakePrinter(start_.settings.printer, start_.settings.printer_timeout,
                           start_.settings.paper)),
      clock_(line_, input_, watch_, program_.instant_delays) {
  // While keys wait that the program takes at once, frames are held back.
  display_.SetInputPending([this] { return input_.Pending(); });
}

FrontEnd::~FrontEnd() {
  CloseTerminal();
}

void FrontEnd::CloseTerminal() {
  if (start_.opened != nullptr) std::fclose(start_.opened);
  start_.opened = nullptr;
}

std::string FrontEnd::program_path() const {
  return start_.settings.dos_path.empty() ? std::string(program_.dos_path)
                                          : start_.settings.dos_path;
}

pc::machine::Devices FrontEnd::devices() {
  return pc::machine::Devices{&display_, &input_, &speaker_, printer_.get(), &clock_};
}

void FrontEnd::Attach(WatchingBus& bus, std::function<pc::machine::VideoView()> view) {
  bus.SetOnExit([this] { display_.ProgramEnded(); });
  display_.SetStartView(view());
  // A slow printer, or a recording's reader that takes nothing, is waited
  // for on the terminal, the screen shown: the quit key acts.
  const auto show = [this, view = std::move(view)] { display_.Show(view()); };
  const auto wait = [this](int fd, short events, std::chrono::milliseconds timeout) {
    return line_.WaitWith(fd, events, static_cast<uint64_t>(timeout.count()) * 1000);
  };
  printer_->SetBeforeWait(show);
  printer_->SetWaiter(wait);
  start_.recording.SetBeforeWait(show);
  start_.recording.SetWaiter(wait);
}

void FrontEnd::Detach() {
  speaker_.Finish(clock_.NowUs());
  printer_->SetBeforeWait(nullptr);
  printer_->SetWaiter(nullptr);
  start_.recording.SetBeforeWait(nullptr);
  start_.recording.SetWaiter(nullptr);
}

int FrontEnd::Abandon() {
  display_.Abandon();
  printer_->Abandon();
  CloseTerminal();
  return kExitQuitKey;
}

void FrontEnd::GiveBack(const std::string& console) {
  display_.Stop();
  printer_->Finish();
  CloseTerminal();
  const std::string text = ConsoleText(console, start_.utf8);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

void FrontEnd::Say(const std::string& line) const {
  SayFor(program_.message_name(), line);
}

int FrontEnd::Report(int exit_code) {
  if (program_.reports_printer) {
    exit_code = PrinterExitCode(*printer_, exit_code);
    for (const std::string& report : PrinterReport(program_.message_name(), *printer_, exit_code)) {
      std::fprintf(stderr, "%s\n", report.c_str());
    }
  }
  if (exit_code == 0 && display_.frames_sent() == 0 && !program_.nothing_shown_hint.empty()) {
    Say(program_.nothing_shown_hint);
  }
  if (display_.fell_back()) Say(FallbackNote());
  // A source the settings named that was not there, in one line each.
  if (!start_.host_load.note.empty()) {
    Say("QUILLA_HOST_SCREEN: " + start_.host_load.note + "; the screen started blank");
  }
  const Settings& settings = start_.settings;
  if (settings.alsa_device_named) {
    if (const std::string problem = speaker_.problem(); !problem.empty()) {
      Say("QUILLA_ALSA_DEVICE: \"" + messages::Printable(settings.alsa_device) + "\" " + problem +
          "; the terminal bell rang instead");
    }
  }
  return exit_code;
}

}  // namespace term
