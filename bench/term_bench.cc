// The terminal display's cost: bytes sent and CPU time. The terminal is a
// file (an xterm-256color sink of 80 x 25), so what is counted is exactly
// what a real terminal would receive. The floor the bytes are held against,
// and every screen checked against pcsim's, are bench/term_pty_bench.py's.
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
#include "pc/keys.h"
#include "pc/machine/clocks.h"
#include "pc/machine/machine.h"
#include "pc/machine/screen.h"
#include "runtime/heap.h"
#include "runtime/run_time.h"
#include "sim/scenario.h"
#include "term/display/terminal_display.h"
#include "term/input/keys.h"
#include "term/input/poll_watch.h"
#include "term/input/term_input.h"
#include "term/input/terminal_clock.h"
#include "term/input/tty_line.h"

namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;
using pc::machine::Screen;

constexpr const char* kTerm = "xterm-256color";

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

// Counts each frame's bytes, by the key it followed.
class CountingDisplay final : public pc::machine::Display {
 public:
  CountingDisplay(term::TerminalDisplay& inner, const Sink& sink, const Keys& keys, size_t count)
      : inner_(inner), sink_(sink), keys_(keys), bytes(count + 1), latency_ns(count + 1) {}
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
  }

 private:
  term::TerminalDisplay& inner_;
  const Sink& sink_;
  const Keys& keys_;

 public:
  // Index 0: the first frame; k: what key k (1-based) brought.
  std::vector<size_t> bytes;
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
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] += counting.bytes[i];
    for (int i = 1; i <= kDigits; ++i) latency_ns += counting.latency_ns[static_cast<size_t>(i)];
    ++runs;
  }
  const auto report = [&](const std::string& name, size_t first, size_t count) {
    size_t sum = 0;
    for (size_t i = first; i < first + count; ++i) sum += bytes[i];
    state.counters[name + "_bytes"] = static_cast<double>(sum) / static_cast<double>(count * runs);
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
