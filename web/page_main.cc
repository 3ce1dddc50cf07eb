// The page's entry: one run at a time of `calc` or `orderform` on the
// simulated PC with the page's devices, and what the page's script reads
// and calls. The run suspends at its waits; the script wakes it.
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/programs.h"
#include "pc/cp437.h"
#include "pc/machine/machine.h"
#include "picture/code_page_font.h"
#include "runtime/run_time.h"
#include "sim/scenario.h"
#include "web/dom_keys.h"
#include "web/page_devices.h"
#include "web/page_imports.h"
#include "web/page_session.h"

namespace {

// The same heap the headless runs and the terminal give a program.
constexpr size_t kHeapBytes = 65536;
constexpr size_t kScreenBytes = 80 * 25 * 2;

// What qa_run returns when a run ends without an exit code of its own.
constexpr int kRunAbandoned = -1;
constexpr int kRunTimeLimit = -2;
constexpr int kRunNotStarted = -3;

// A replay at once gives the page its thread back this often, to draw the
// progress and hear the visitor.
constexpr double kReplayYieldMs = 30;

std::optional<picture::CodePageFont> g_font;

// A link's replay on the page: it yields now and then, and waits out the
// script's pauses so that the visitor can cut them short.
class PageReplay final : public web::ReplayPace {
 public:
  void Step(size_t done, size_t total) override {
    const double now = emscripten_get_now();
    if (now - last_yield_ms_ < kReplayYieldMs) return;
    qa_replay_step(static_cast<double>(done), static_cast<double>(total));
    last_yield_ms_ = emscripten_get_now();
  }
  void Pause(uint64_t us, size_t done, size_t total) override {
    qa_replay_pause(static_cast<double>(us) / 1000.0, static_cast<double>(done),
                    static_cast<double>(total));
    last_yield_ms_ = emscripten_get_now();
  }
  void Ended(size_t done, size_t total, bool taken_over) override {
    qa_replay_ended(static_cast<double>(done), static_cast<double>(total), taken_over ? 1 : 0);
  }

 private:
  double last_yield_ms_ = emscripten_get_now();
};

// The screen a run starts on: the host's, or no cells (a blank screen).
pc::machine::Screen StartScreen(const pc::machine::MachineConfig& config) {
  pc::machine::Screen start;
  start.cells = config.screen;
  return start;
}

// One run and everything it leaves behind for the page to show.
struct PageRun {
  PageRun(const picture::CodePageFont& font, pc::machine::Screen start)
      : display(font, std::move(start)), speaker(clock.NowUs()) {}
  web::PageClock clock;
  web::PageInput input;
  web::PageDisplay display;
  web::PageSpeaker speaker;
  web::PagePrinter printer;
  PageReplay replay;
  std::unique_ptr<web::SessionInput> session;  // a link's keys, then the visitor's; written down
  std::unique_ptr<pc::machine::Machine> machine;
  bool running = false;
  std::string console_text;
  std::string printed_text;
};
std::unique_ptr<PageRun> g_run;
// A link's script for the next run, and what was wrong with the last one given.
std::vector<sim::ScriptStep> g_link_steps;
std::string g_link_error;
// The window the page shows, in cells, for this run and the next.
int g_window_columns = 80;
int g_window_rows = 25;

// The host's screen from a screen file: 4000 bytes of cells, then maybe the
// cursor's 0-based column and row. Anything else is the blank screen.
void TakeHostScreen(const uint8_t* file, size_t size, pc::machine::MachineConfig& config) {
  if (file == nullptr || (size != kScreenBytes && size != kScreenBytes + 2)) return;
  config.screen.assign(file, file + kScreenBytes);
  if (size == kScreenBytes + 2) {
    config.cursor_col = std::min<int>(file[kScreenBytes], 79) + 1;
    config.cursor_row = std::min<int>(file[kScreenBytes + 1], 24) + 1;
  }
}

}  // namespace

extern "C" {

// The glyph table the build made from the console fonts; 1 when it fits.
EMSCRIPTEN_KEEPALIVE int qa_load_font(const uint8_t* table, int size) {
  g_font = picture::CodePageFont::FromGlyphTable(
      std::span<const uint8_t>(table, static_cast<size_t>(std::max(size, 0))));
  return g_font ? 1 : 0;
}

// Runs `program` ("calc" starts with /QX) over the host screen file until
// it ends; returns its exit code, or kRunAbandoned when the page started
// another run, kRunTimeLimit, kRunNotStarted without a font or program.
EMSCRIPTEN_KEEPALIVE int qa_run(const char* program_name, const uint8_t* host_screen,
                                int host_size) {
  const apps::Program* program = apps::FindProgram(program_name);
  if (program == nullptr || !g_font || (g_run && g_run->running)) return kRunNotStarted;
  pc::machine::MachineConfig config;
  TakeHostScreen(host_screen, static_cast<size_t>(std::max(host_size, 0)), config);
  if (program->name == "calc") config.command_tail = sim::CommandTail("/QX");
  config.program_path = std::string(program->default_path);
  config.max_us = std::numeric_limits<uint64_t>::max() / 2;  // a person may take their time

  g_run = std::make_unique<PageRun>(*g_font, StartScreen(config));
  PageRun& run = *g_run;
  run.display.window().Resize(g_window_columns, g_window_rows);
  run.session = std::make_unique<web::SessionInput>(run.input, std::move(g_link_steps),
                                                    run.clock.NowUs(), &run.replay);
  g_link_steps.clear();
  run.machine = std::make_unique<pc::machine::Machine>(
      config, pc::machine::Devices{&run.display, run.session.get(), &run.speaker, &run.printer,
                                   &run.clock});

  run.running = true;
  std::vector<std::byte> heap(kHeapBytes);
  runtime::RunTime run_time(*run.machine, heap);
  const pc::machine::RunResult result =
      run.machine->Run([&](pc::Bus&) { program->main(run_time); });
  run.running = false;
  run.console_text =
      pc::cp437::HostText(std::span(reinterpret_cast<const uint8_t*>(run.machine->console().data()),
                                    run.machine->console().size()));
  run.printed_text = pc::cp437::HostText(run.printer.bytes());
  switch (result.end) {
    case pc::machine::RunEnd::kExited:
      return result.exit_code;
    case pc::machine::RunEnd::kWaiting:
      return kRunAbandoned;
    case pc::machine::RunEnd::kTimeLimit:
      return kRunTimeLimit;
  }
  return kRunTimeLimit;
}

// A keydown: KeyboardEvent.key and the modifier bits (web::ModifiersOfBits).
// 1 when the PC took the key (the page then keeps it from the browser).
EMSCRIPTEN_KEEPALIVE int qa_key(const char* key, int modifier_bits) {
  const auto event = web::DecodeDomKey(key, web::ModifiersOfBits(modifier_bits));
  if (!event) return 0;
  if (g_run && g_run->running) g_run->input.Push(*event);
  return 1;
}

EMSCRIPTEN_KEEPALIVE void qa_ctrl_break() {
  if (!g_run || !g_run->running) return;
  pc::machine::InputEvent event;
  event.kind = pc::machine::InputKind::kCtrlBreak;
  g_run->input.Push(event);
}

// The page starts another run: this one ends at its next look for input.
EMSCRIPTEN_KEEPALIVE void qa_abandon() {
  if (g_run) g_run->input.Abandon();
}

// Input decoded but not yet taken by the program.
EMSCRIPTEN_KEEPALIVE int qa_pending() {
  return g_run ? static_cast<int>(g_run->input.pending()) : 0;
}

// The screen last presented as RGBA pixels, qa_frame_width() x qa_frame_height().
EMSCRIPTEN_KEEPALIVE const uint8_t* qa_render(int cursor_phase_on) {
  if (!g_run) return nullptr;
  return g_run->display.Render(cursor_phase_on != 0).data();
}
EMSCRIPTEN_KEEPALIVE int qa_frame_width() {
  return g_run ? g_run->display.width() : 0;
}
EMSCRIPTEN_KEEPALIVE int qa_frame_height() {
  return g_run ? g_run->display.height() : 0;
}

// The machine's video memory as the adapter shows it, and its cursor.
EMSCRIPTEN_KEEPALIVE const uint8_t* qa_video() {
  if (!g_run || !g_run->machine) return nullptr;
  return g_run->machine->View().cells.data();
}
EMSCRIPTEN_KEEPALIVE int qa_video_bytes() {
  if (!g_run || !g_run->machine) return 0;
  return static_cast<int>(g_run->machine->View().cells.size());
}
// 0 column, 1 row (both 0-based), 2 start line, 3 end line, 4 visible.
EMSCRIPTEN_KEEPALIVE int qa_cursor(int field) {
  if (!g_run || !g_run->machine) return 0;
  const pc::machine::VideoView view = g_run->machine->View();
  switch (field) {
    case 0:
      return view.cursor_col;
    case 1:
      return view.cursor_row;
    case 2:
      return view.cursor_start;
    case 3:
      return view.cursor_end;
    default:
      return view.cursor_visible ? 1 : 0;
  }
}

// What LPT1 received: the bytes, and as text; what went to the console.
EMSCRIPTEN_KEEPALIVE const uint8_t* qa_printed() {
  return g_run ? g_run->printer.bytes().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE int qa_printed_bytes() {
  return g_run ? static_cast<int>(g_run->printer.bytes().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE const char* qa_printed_text() {
  return g_run ? g_run->printed_text.c_str() : "";
}
EMSCRIPTEN_KEEPALIVE const char* qa_console_text() {
  return g_run ? g_run->console_text.c_str() : "";
}

// A link's key script, `size` bytes of UTF-8, for the next run: the number
// of events it types when pcsim's parser takes it (within its limits), else
// -1 and qa_link_error() says why. With `at_once` its pauses are left out.
EMSCRIPTEN_KEEPALIVE int qa_link_script(const char* script, int size, int at_once) {
  const std::string_view text = script != nullptr && size > 0
                                    ? std::string_view(script, static_cast<size_t>(size))
                                    : std::string_view();
  web::LinkScript link = web::ReadLinkScript(text, at_once != 0);
  g_link_error = link.error;
  g_link_steps = std::move(link.steps);
  return link.ok ? static_cast<int>(link.events) : -1;
}
EMSCRIPTEN_KEEPALIVE const char* qa_link_error() {
  return g_link_error.c_str();
}

// The visitor takes the keyboard from a link's replay.
EMSCRIPTEN_KEEPALIVE void qa_take_over() {
  if (g_run && g_run->session) g_run->session->TakeOver();
}

// The window the page shows onto the screen, in cells (80 x 25 or more:
// all of it), from now on and for the runs after.
EMSCRIPTEN_KEEPALIVE void qa_set_window(int columns, int rows) {
  g_window_columns = std::max(columns, 1);
  g_window_rows = std::max(rows, 1);
  if (g_run) g_run->display.window().Resize(g_window_columns, g_window_rows);
}
// 0 the first column shown, 1 the first row (both 0-based), 2 whether the
// window's last row shows the screen's last row below them.
EMSCRIPTEN_KEEPALIVE int qa_window(int field) {
  if (!g_run) return 0;
  const web::PageWindow& window = g_run->display.window();
  switch (field) {
    case 0:
      return window.first_column();
    case 1:
      return window.first_row();
    default:
      return window.pinned() ? 1 : 0;
  }
}

// The run's session so far as a key script, for a link; qa_session_complete()
// is 0 once it passed what a script may hold.
EMSCRIPTEN_KEEPALIVE const char* qa_session() {
  return g_run && g_run->session ? g_run->session->text().c_str() : "";
}
EMSCRIPTEN_KEEPALIVE int qa_session_complete() {
  return g_run && g_run->session && !g_run->session->complete() ? 0 : 1;
}

// The glyph of a byte, as the screen's text is written in the reports.
EMSCRIPTEN_KEEPALIVE int qa_code_point(int byte) {
  return static_cast<int>(pc::cp437::ToUnicode(static_cast<uint8_t>(byte)));
}

}  // extern "C"
