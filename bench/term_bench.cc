// The terminal display's cost: bytes sent and CPU time, against the floor.
// The terminal is a file (an xterm-256color sink of 80 x 25), so what is
// counted is exactly what a real terminal would receive.
//
// The floor of a frame is the cheapest byte sequence that repaints only the
// cells that look different: for each such cell in reading order, the
// cheapest cursor move the terminal's entry offers to it unless the cursor
// is already there, the colour where it differs from the terminal's current
// colour (a blank only needs its background), and the glyph; then the move
// to where the cursor shows. The display may send less (it repeats
// characters, erases, scrolls and shifts rows); the ratio bytes / floor is
// the figure.
//
// Pasting keys is measured in CPU time a key through the front end's own
// input (a pipe stands in for the terminal), against the same keys in a
// headless run, in one process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calc/calc_main.h"
#include "pc/cp437.h"
#include "pc/keys.h"
#include "pc/machine/clocks.h"
#include "pc/machine/machine.h"
#include "pc/machine/screen.h"
#include "runtime/heap.h"
#include "runtime/run_time.h"
#include "sim/scenario.h"
#include "term/display/terminal_display.h"
#include "term/display/terminfo.h"
#include "term/input/keys.h"
#include "term/input/poll_watch.h"
#include "term/input/term_input.h"
#include "term/input/terminal_clock.h"
#include "term/input/tty_line.h"
#include "term/look/glyphs.h"

namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;
using pc::machine::Screen;

constexpr const char* kTerm = "xterm-256color";

// --- The floor ---------------------------------------------------------------------

class Floor {
 public:
  explicit Floor(const term::Terminfo& t) : t_(t) {}

  // Taking the terminal: the alternate screen and a clear screen.
  size_t Start() {
    row_ = 0;
    col_ = 0;
    fg_ = -1;
    bg_ = -1;
    blink_ = false;
    return t_.smcup.size() + t_.clear.size();
  }

  size_t Frame(const Screen& before, const Screen& now) {
    size_t bytes = 0;
    for (int row = 0; row < now.rows; ++row) {
      for (int col = 0; col < now.columns; ++col) {
        const Look want = LookOf(now.Char(col, row), now.Attr(col, row));
        const Look had = LookOf(before.Char(col, row), before.Attr(col, row));
        if (Same(want, had)) continue;
        if (row != row_ || col != col_) bytes += Move(row, col);
        const bool fits =
            want.blank ? bg_ == want.bg : fg_ == want.fg && bg_ == want.bg && blink_ == want.blink;
        if (!fits) bytes += Colour(want);
        bytes += want.glyph.size();
        col_ = col + 1;
        if (col_ >= now.columns) col_ = -1;  // at the margin: only an absolute move from here
      }
    }
    if (now.cursor_visible && (now.cursor_row != row_ || now.cursor_col != col_)) {
      bytes += Move(now.cursor_row, now.cursor_col);
    }
    return bytes;
  }

 private:
  struct Look {
    std::string glyph;
    bool blank = false;
    int fg = -1;
    int bg = -1;
    bool blink = false;
  };

  // The glyph and colours a PC cell shows on a 16-colour terminal whose
  // own colours stand for the PC's grey on black.
  static Look LookOf(uint8_t ch, uint8_t attr) {
    Look look;
    pc::cp437::AppendUtf8(look.glyph, ch);
    look.blank = look.glyph == " ";
    const term::CellStyle s = term::StyleFor(attr, 16, false);
    look.bg = s.bg == 0 ? -1 : s.bg;
    look.fg = s.fg == 7 && look.bg < 0 ? -1 : s.fg;
    look.blink = s.blink;
    return look;
  }

  static bool Same(const Look& a, const Look& b) {
    if (a.glyph != b.glyph) return false;
    if (a.blank) return a.bg == b.bg;
    return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
  }

  static size_t Times(const std::string& one, int n) {
    return one.empty() ? SIZE_MAX / 4 : one.size() * static_cast<size_t>(n);
  }

  size_t Param(const std::string& cap, int n) const {
    return cap.empty() ? SIZE_MAX / 4 : term::Terminfo::Format(cap, n).size();
  }

  size_t Horizontal(int from, int to) const {
    if (from == to) return 0;
    return to < from ? std::min(Times(t_.cub1, from - to), Param(t_.cub, from - to))
                     : std::min(Times(t_.cuf1, to - from), Param(t_.cuf, to - from));
  }

  size_t Vertical(int from, int to) const {
    if (from == to) return 0;
    return to < from ? std::min(Times(t_.cuu1, from - to), Param(t_.cuu, from - to))
                     : std::min(Times(t_.cud1, to - from), Param(t_.cud, to - from));
  }

  size_t Move(int row, int col) {
    size_t best = term::Terminfo::Format(t_.cup, row, col).size();
    if (row == row_) best = std::min(best, Param(t_.hpa, col));
    if (col_ >= 0) {
      best = std::min(best, Vertical(row_, row) + Horizontal(col_, col));
      best = std::min(best, Param(t_.vpa, row) + Horizontal(col_, col));
    }
    best = std::min(best, t_.cr.size() + Vertical(row_, row) + Horizontal(0, col));
    best = std::min(best, Param(t_.hpa, col) + Vertical(row_, row));
    row_ = row;
    col_ = col;
    return best;
  }

  size_t Colour(const Look& want) {
    // From what is in force, or from a reset.
    std::string reset = t_.sgr0;
    if (want.blink) reset += t_.blink;
    if (want.fg >= 0) term::Terminfo::Append(reset, t_.setaf, want.fg);
    if (want.bg >= 0) term::Terminfo::Append(reset, t_.setab, want.bg);
    size_t best = reset.size();
    if (!blink_ || want.blink) {
      std::string step;
      if (want.blink && !blink_) step += t_.blink;
      const bool fg_back = want.fg < 0 && fg_ >= 0 && !want.blank;
      const bool bg_back = want.bg < 0 && bg_ >= 0;
      if (fg_back || bg_back) {
        step += t_.op;
        if (want.fg >= 0 && !want.blank) term::Terminfo::Append(step, t_.setaf, want.fg);
        if (want.bg >= 0) term::Terminfo::Append(step, t_.setab, want.bg);
      } else {
        if (!want.blank && want.fg != fg_) term::Terminfo::Append(step, t_.setaf, want.fg);
        if (want.bg != bg_) term::Terminfo::Append(step, t_.setab, want.bg);
      }
      best = std::min(best, step.size());
    }
    if (!want.blank) fg_ = want.fg;
    bg_ = want.bg;
    blink_ = want.blink;
    return best;
  }

  const term::Terminfo& t_;
  int row_ = 0;
  int col_ = 0;
  int fg_ = -1;
  int bg_ = -1;
  bool blink_ = false;
};

// --- A terminal that is a file --------------------------------------------------

class Sink {
 public:
  Sink() : out_(std::tmpfile()) { std::setlocale(LC_ALL, "C.UTF-8"); }
  ~Sink() { std::fclose(out_); }
  size_t Bytes() const {
    struct stat st {};
    fstat(fileno(out_), &st);
    return static_cast<size_t>(st.st_size);
  }
  term::TerminalDisplay::Options Options() const {
    term::TerminalDisplay::Options options;
    options.out = out_;
    options.term_type = kTerm;
    options.fixed_rows = 25;
    options.fixed_columns = 80;
    return options;
  }
  std::unique_ptr<term::TerminalDisplay> Display() const {
    return std::make_unique<term::TerminalDisplay>(Options());
  }

 private:
  FILE* out_;
};

const term::Terminfo& Xterm() {
  static const term::Terminfo caps = *term::Terminfo::Load(kTerm);
  return caps;
}

pc::machine::VideoView ViewOf(const std::vector<uint8_t>& cells, int cursor_col) {
  pc::machine::VideoView view;
  view.cells = cells;
  view.cursor_col = cursor_col;
  view.cursor_row = 6;
  return view;
}

std::vector<uint8_t> BlankScreen() {
  std::vector<uint8_t> cells(4000);
  for (size_t i = 0; i < cells.size(); i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x07;
  }
  return cells;
}

// Every cell changes: a screen of varied characters and colours.
void BM_PresentWholeScreen(benchmark::State& state) {
  Sink sink;
  auto display = sink.Display();
  std::vector<uint8_t> a(4000);
  std::vector<uint8_t> b(4000);
  for (size_t i = 0; i < 4000; i += 2) {
    a[i] = static_cast<uint8_t>(0x20 + (i / 2) % 200);
    a[i + 1] = static_cast<uint8_t>(0x07 + (i / 160) * 0x10);
    b[i] = static_cast<uint8_t>(0xB0 + (i / 2) % 40);
    b[i + 1] = static_cast<uint8_t>(0x1E + (i / 2) % 3);
  }
  display->Present(ViewOf(a, 0));
  bool flip = false;
  size_t bytes = 0;
  for (auto _ : state) {
    const size_t before = sink.Bytes();
    display->Present(ViewOf(flip ? a : b, 0));
    bytes += sink.Bytes() - before;
    flip = !flip;
  }
  state.counters["bytes_per_refresh"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PresentWholeScreen);

// One cell changes and the cursor stays: the least a key can cost.
void BM_PresentOneCell(benchmark::State& state) {
  Sink sink;
  auto display = sink.Display();
  std::vector<uint8_t> cells = BlankScreen();
  for (size_t i = 1; i < cells.size(); i += 2) cells[i] = 0x0F;
  display->Present(ViewOf(cells, 44));
  // Every refresh is alike: one digit for another, in the same colours.
  Floor floor(Xterm());
  floor.Start();
  Screen shown = Screen::Of(ViewOf(cells, 44));
  floor.Frame(Screen::Of(ViewOf(BlankScreen(), 44)), shown);
  std::vector<uint8_t> one = cells;
  one[(6 * 80 + 44) * 2] = '1';
  std::vector<uint8_t> two = cells;
  two[(6 * 80 + 44) * 2] = '2';
  floor.Frame(shown, Screen::Of(ViewOf(one, 44)));  // the colour is set once
  const size_t floor_bytes = floor.Frame(Screen::Of(ViewOf(one, 44)), Screen::Of(ViewOf(two, 44)));
  size_t bytes = 0;
  uint8_t digit = '0';
  for (auto _ : state) {
    digit = digit == '9' ? '0' : static_cast<uint8_t>(digit + 1);
    cells[(6 * 80 + 44) * 2] = digit;
    const size_t before = sink.Bytes();
    display->Present(ViewOf(cells, 44));
    bytes += sink.Bytes() - before;
  }
  state.counters["bytes"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
  state.counters["floor"] = static_cast<double>(floor_bytes);
  state.counters["ratio"] = static_cast<double>(bytes) / static_cast<double>(state.iterations()) /
                            static_cast<double>(floor_bytes);
}
BENCHMARK(BM_PresentOneCell);

// --- The calculator, frame by frame ----------------------------------------------

// The keys come one at a time as the program asks, each drawn before the next.
class Keys final : public pc::machine::InputSource {
 public:
  explicit Keys(std::vector<uint16_t> words) : words_(std::move(words)) {}
  std::optional<InputEvent> Poll(pc::machine::Clock& /*clock*/) override { return Next(); }
  std::optional<InputEvent> Wait(pc::machine::Clock& /*clock*/) override { return Next(); }
  bool Exhausted(pc::machine::Clock& /*clock*/) override { return next_ >= words_.size(); }
  size_t taken() const { return next_; }
  std::chrono::steady_clock::time_point taken_at() const { return taken_at_; }

 private:
  std::optional<InputEvent> Next() {
    if (next_ >= words_.size()) return std::nullopt;
    taken_at_ = std::chrono::steady_clock::now();
    InputEvent e;
    e.kind = InputKind::kKey;
    e.key_word = words_[next_++];
    return e;
  }
  std::vector<uint16_t> words_;
  size_t next_ = 0;
  std::chrono::steady_clock::time_point taken_at_;
};

class NoSpeaker final : public pc::machine::Speaker {
 public:
  void Tone(uint64_t /*at_us*/, uint32_t /*freq_hz*/) override {}
};

// Counts each frame's bytes and floor, by the key it followed.
class CountingDisplay final : public pc::machine::Display {
 public:
  CountingDisplay(term::TerminalDisplay& inner, const Sink& sink, const Keys& keys, size_t count)
      : inner_(inner),
        sink_(sink),
        keys_(keys),
        floor_(Xterm()),
        bytes(count + 1),
        floors(count + 1),
        latency_ns(count + 1) {
    shown_ = Screen::Of(ViewOf(BlankScreen(), 0));
    floors[0] = floor_.Start();
  }
  void Present(const pc::machine::VideoView& view) override {
    const size_t before = sink_.Bytes();
    inner_.Present(view);
    const size_t sent = sink_.Bytes() - before;
    const size_t k = std::min(keys_.taken(), bytes.size() - 1);
    if (sent > 0 && k > 0 && latency_ns[k] == 0) {
      // From the key's arrival to the end of the refresh that shows it.
      latency_ns[k] = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                std::chrono::steady_clock::now() - keys_.taken_at())
                                                .count());
    }
    bytes[k] += sent;
    const Screen now = Screen::Of(view);
    floors[k] += floor_.Frame(shown_, now);
    shown_ = now;
  }

 private:
  term::TerminalDisplay& inner_;
  const Sink& sink_;
  const Keys& keys_;
  Floor floor_;
  Screen shown_;

 public:
  // Index 0: the first frame; k: what key k (1-based) brought.
  std::vector<size_t> bytes;
  std::vector<size_t> floors;
  std::vector<uint64_t> latency_ns;
};

constexpr int kDigits = 12;

// The same keys as the pty benchmark (bench/term_pty_bench.py): twelve
// digits, F5 and one move each way, Enter, Esc.
std::vector<uint16_t> CalcKeys() {
  using pc::keys::Named;
  std::vector<uint16_t> words;
  for (int i = 0; i < kDigits; ++i)
    words.push_back(pc::keys::KeyWordOf(static_cast<uint8_t>('1' + i % 9)));
  for (const Named k : {Named::kF5, Named::kRight, Named::kLeft, Named::kDown, Named::kUp,
                        Named::kEnter, Named::kEsc}) {
    words.push_back(pc::keys::WordOf(k));
  }
  return words;
}

pc::machine::MachineConfig CalcConfig() {
  pc::machine::MachineConfig config;
  config.screen = BlankScreen();
  config.command_tail = {' ', '/', 'Q', 'X'};
  return config;
}

void BM_CalcFrames(benchmark::State& state) {
  const std::vector<uint16_t> words = CalcKeys();
  std::vector<size_t> bytes(words.size() + 1);
  std::vector<size_t> floors(words.size() + 1);
  uint64_t latency_ns = 0;
  size_t runs = 0;
  for (auto _ : state) {
    Sink sink;
    auto display = sink.Display();
    Keys input(words);
    CountingDisplay counting(*display, sink, input, words.size());
    pc::machine::VirtualClock clock(pc::machine::Clock::Calendar{});
    NoSpeaker speaker;
    pc::machine::Machine machine(
        CalcConfig(), pc::machine::Devices{&counting, &input, &speaker, nullptr, &clock});
    std::vector<std::byte> heap(runtime::Heap::kStandardBytes);
    runtime::RunTime run_time(machine, heap);
    machine.Run([&](pc::Bus&) { calc::Main(run_time); });
    for (size_t i = 0; i < bytes.size(); ++i) {
      bytes[i] += counting.bytes[i];
      floors[i] += counting.floors[i];
    }
    for (int i = 1; i <= kDigits; ++i) latency_ns += counting.latency_ns[static_cast<size_t>(i)];
    ++runs;
  }
  const auto average = [&](size_t first, size_t count, const std::vector<size_t>& v) {
    size_t sum = 0;
    for (size_t i = first; i < first + count; ++i) sum += v[i];
    return static_cast<double>(sum) / static_cast<double>(count * runs);
  };
  const auto report = [&](const std::string& name, size_t first, size_t count) {
    const double b = average(first, count, bytes);
    const double f = average(first, count, floors);
    state.counters[name + "_bytes"] = b;
    state.counters[name + "_floor"] = f;
    state.counters[name + "_ratio"] = f > 0 ? b / f : 0.0;
  };
  report("first_frame", 0, 1);
  report("digit", 1, kDigits);
  report("second_digit", 2, 1);
  report("f5", kDigits + 1, 1);
  report("right", kDigits + 2, 1);
  report("left", kDigits + 3, 1);
  report("down", kDigits + 4, 1);
  report("up", kDigits + 5, 1);
  state.counters["key_to_refresh_us"] =
      static_cast<double>(latency_ns) / 1000.0 / static_cast<double>(kDigits * runs);
}
BENCHMARK(BM_CalcFrames)->Unit(benchmark::kMicrosecond);

// The calculator's first frame, as its first key wait shows it.
class FirstFrame final : public pc::machine::Display {
 public:
  void Present(const pc::machine::VideoView& view) override {
    if (!have) screen = Screen::Of(view);
    have = true;
  }
  Screen screen;
  bool have = false;
};

// The screen of the calculator's first key wait.
Screen CalcFirstScreen() {
  FirstFrame first;
  {
    Keys input({pc::keys::WordOf(pc::keys::Named::kEsc)});
    pc::machine::VirtualClock clock(pc::machine::Clock::Calendar{});
    NoSpeaker speaker;
    pc::machine::Machine machine(CalcConfig(),
                                 pc::machine::Devices{&first, &input, &speaker, nullptr, &clock});
    std::vector<std::byte> heap(runtime::Heap::kStandardBytes);
    runtime::RunTime run_time(machine, heap);
    machine.Run([&](pc::Bus&) { calc::Main(run_time); });
  }
  return first.screen;
}

// Taking the terminal (its entry read, the tables made) and the first frame.
void BM_FirstFrame(benchmark::State& state) {
  const Screen first = CalcFirstScreen();
  const pc::machine::VideoView view = first.View();
  Sink sink;
  for (auto _ : state) {
    auto display = sink.Display();
    display->Present(view);
    display->Stop();
  }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMicrosecond);

// The calculator's box moved one cell (right and back, down and back): the
// CPU a move's frame takes.
void BM_PresentMove(benchmark::State& state) {
  const bool down = state.range(0) != 0;
  const std::vector<uint8_t> here = CalcFirstScreen().cells;
  std::vector<uint8_t> there = BlankScreen();
  const int by = down ? 80 * 2 : 2;  // one row down, or one cell right
  for (size_t i = 0; i + static_cast<size_t>(by) < here.size() - 160; i += 2) {
    if (here[i] != ' ') {
      there[i + static_cast<size_t>(by)] = here[i];
      there[i + static_cast<size_t>(by) + 1] = here[i + 1];
    }
  }
  Sink sink;
  auto display = sink.Display();
  display->Present(ViewOf(here, 0));
  bool flip = false;
  for (auto _ : state) {
    display->Present(ViewOf(flip ? here : there, 0));
    flip = !flip;
  }
}
BENCHMARK(BM_PresentMove)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// --- Pasted keys --------------------------------------------------------------------

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct PasteRun {
  double cpu_s = 0;
  uint64_t frames = 0;
  uint64_t reads = 0;
};

// `digits` keys pasted at once, then Esc, through the front end's input,
// clock and display: a pipe is the terminal's input.
PasteRun PasteThroughFrontEnd(int digits) {
  std::string typed;
  for (int i = 0; i < digits; ++i) typed += static_cast<char>('1' + i % 9);
  typed += "\x1b";
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  fcntl(pipe_fds[1], F_SETPIPE_SZ, 1 << 20);
  if (write(pipe_fds[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    return {};
  }
  Sink sink;
  PasteRun run;
  const double start = CpuSeconds();
  {
    term::TtyLine::Options line_options;
    line_options.fd = pipe_fds[0];
    term::TtyLine line(line_options);
    term::TerminalDisplay display(sink.Options());
    term::TermInput::Options input_options;
    input_options.fd = pipe_fds[0];
    term::TermInput input(input_options, line, display);
    display.SetInputPending([&input] { return input.Pending(); });
    term::PollWatch watch;
    term::TerminalClock clock(line, input, watch);
    NoSpeaker speaker;
    pc::machine::Machine machine(CalcConfig(),
                                 pc::machine::Devices{&display, &input, &speaker, nullptr, &clock});
    term::WatchingBus bus(machine, watch);
    display.SetStartView(machine.View());
    std::vector<std::byte> heap(runtime::Heap::kStandardBytes);
    runtime::RunTime run_time(bus, heap);
    machine.Run([&](pc::Bus&) { calc::Main(run_time); });
    display.Flush();
    display.Stop();
    run.frames = display.frames_sent();
    run.reads = line.reads();
  }
  run.cpu_s = CpuSeconds() - start;
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  return run;
}

// The same keys in a headless run: scripted input, virtual time.
double PasteHeadless(int digits) {
  std::string keys;
  for (int i = 0; i < digits; ++i) keys += static_cast<char>('1' + i % 9);
  keys += "{Esc}";
  sim::Scenario scenario;
  scenario.machine = CalcConfig();
  scenario.keys = sim::Keys(keys);
  const double start = CpuSeconds();
  const sim::Outcome outcome = sim::RunScenario(&calc::Main, scenario);
  benchmark::DoNotOptimize(outcome.result.exit_code);
  return CpuSeconds() - start;
}

// 10^4 keys pasted: the CPU a key beyond a run without them, the front end
// against the headless run, and the frames drawn against the reads of the
// terminal.
void BM_PastedKeys(benchmark::State& state) {
  constexpr int kPasted = 10'000;
  double front = 0;
  double headless = 0;
  uint64_t frames = 0;
  uint64_t reads = 0;
  for (auto _ : state) {
    const PasteRun with = PasteThroughFrontEnd(kPasted);
    const PasteRun without = PasteThroughFrontEnd(0);
    front += with.cpu_s - without.cpu_s;
    headless += PasteHeadless(kPasted) - PasteHeadless(0);
    frames += with.frames;
    reads += with.reads;
  }
  const double n = static_cast<double>(state.iterations()) * kPasted;
  state.counters["front_end_us_per_key"] = front / n * 1e6;
  state.counters["headless_us_per_key"] = headless / n * 1e6;
  state.counters["cpu_ratio"] = headless > 0 ? front / headless : 0.0;
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  state.counters["reads"] =
      benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PastedKeys)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
