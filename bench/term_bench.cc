// The terminal display's cost: bytes sent and CPU time. The terminal is a
// file (an xterm-256color sink of 80 x 25), so what is counted is exactly
// what a real terminal would receive.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "calc/calc_main.h"
#include "pc/machine/clocks.h"
#include "pc/machine/machine.h"
#include "runtime/run_time.h"
#include "term/keys.h"
#include "term/terminal_display.h"

namespace {

using pc::machine::InputEvent;
using pc::machine::InputKind;

class Sink {
 public:
  Sink() : out_(std::tmpfile()), in_(std::fopen("/dev/null", "r")) {
    std::setlocale(LC_ALL, "C.UTF-8");
  }
  ~Sink() {
    std::fclose(out_);
    std::fclose(in_);
  }
  size_t Bytes() const {
    std::fflush(out_);
    struct stat st {};
    fstat(fileno(out_), &st);
    return static_cast<size_t>(st.st_size);
  }
  std::unique_ptr<term::TerminalDisplay> Display() const {
    term::TerminalDisplay::Options options;
    options.out = out_;
    options.term_type = "xterm-256color";
    options.fixed_rows = 25;
    options.fixed_columns = 80;
    return std::make_unique<term::TerminalDisplay>(options);
  }

 private:
  FILE* out_;
  FILE* in_;
};

pc::machine::VideoView ViewOf(const std::vector<uint8_t>& cells, int cursor_col) {
  pc::machine::VideoView view;
  view.cells = cells;
  view.cursor_col = cursor_col;
  view.cursor_row = 6;
  return view;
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

// One cell changes and the cursor moves by one: the least a key can cost.
void BM_PresentOneCell(benchmark::State& state) {
  Sink sink;
  auto display = sink.Display();
  std::vector<uint8_t> cells(4000);
  for (size_t i = 0; i < 4000; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = 0x0F;
  }
  display->Present(ViewOf(cells, 44));
  size_t bytes = 0;
  uint8_t digit = '0';
  for (auto _ : state) {
    digit = digit == '9' ? '0' : static_cast<uint8_t>(digit + 1);
    cells[(6 * 80 + 44) * 2] = digit;
    const size_t before = sink.Bytes();
    display->Present(ViewOf(cells, 44));
    bytes += sink.Bytes() - before;
  }
  state.counters["bytes_per_refresh"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PresentOneCell);

// The calculator itself: the keys come one at a time as the program asks.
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

// Counts the bytes each refresh sends, and which key it followed.
class CountingDisplay final : public pc::machine::Display {
 public:
  CountingDisplay(term::TerminalDisplay& inner, const Sink& sink, const Keys& keys)
      : inner_(inner), sink_(sink), keys_(keys) {}
  void Present(const pc::machine::VideoView& view) override {
    const size_t before = sink_.Bytes();
    inner_.Present(view);
    const size_t sent = sink_.Bytes() - before;
    if (keys_.taken() == 0) {
      picture_bytes += sent;
      for (size_t i = 0; i + 1 < view.cells.size(); i += 2) framed |= view.cells[i] == 0xC9;
    } else if (keys_.taken() <= key_bytes.size()) {
      const size_t k = keys_.taken() - 1;
      key_bytes[k] += sent;
      key_cells[k] += 0;
      if (key_latency_ns[k] == 0) {
        // From the key's arrival to the end of the refresh that shows it.
        key_latency_ns[k] =
            static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                      std::chrono::steady_clock::now() - keys_.taken_at())
                                      .count());
      }
    }
  }
  size_t picture_bytes = 0;
  bool framed = false;
  std::vector<size_t> key_bytes = std::vector<size_t>(64);
  std::vector<size_t> key_cells = std::vector<size_t>(64);
  std::vector<uint64_t> key_latency_ns = std::vector<uint64_t>(64);

 private:
  term::TerminalDisplay& inner_;
  const Sink& sink_;
  const Keys& keys_;
};

void BM_CalcPictureAndDigitKeys(benchmark::State& state) {
  constexpr int kDigits = 12;
  size_t picture = 0;
  size_t digit_bytes = 0;
  size_t digit_cells = 0;
  size_t keys = 0;
  uint64_t latency_ns = 0;
  for (auto _ : state) {
    Sink sink;
    auto display = sink.Display();
    std::vector<uint16_t> words;
    for (int i = 0; i < kDigits; ++i) {
      words.push_back(term::AsciiKeyWord(static_cast<uint8_t>('1' + i % 9)));
    }
    words.push_back(0x011B);  // Esc
    Keys input(words);
    CountingDisplay counting(*display, sink, input);
    pc::machine::VirtualClock clock(pc::machine::Clock::Calendar{});
    pc::machine::MachineConfig config;
    config.screen.assign(4000, 0x07);
    config.command_tail = {' ', '/', 'Q', 'X'};
    NoSpeaker speaker;
    pc::machine::Machine machine(
        config, pc::machine::Devices{&counting, &input, &speaker, nullptr, &clock});
    std::vector<std::byte> heap(65536);
    runtime::RunTime run_time(machine, heap);
    machine.Run([&](pc::Bus&) { calc::Main(run_time); });
    if (!counting.framed) {
      state.SkipWithError("the calculator draws no frame yet (still the stub)");
      return;
    }
    picture += counting.picture_bytes;
    for (int i = 0; i < kDigits; ++i) {
      digit_bytes += counting.key_bytes[static_cast<size_t>(i)];
      digit_cells += counting.key_cells[static_cast<size_t>(i)];
      latency_ns += counting.key_latency_ns[static_cast<size_t>(i)];
    }
    keys += kDigits;
  }
  if (keys == 0) return;
  state.counters["picture_bytes"] =
      benchmark::Counter(static_cast<double>(picture), benchmark::Counter::kAvgIterations);
  state.counters["digit_key_bytes"] =
      benchmark::Counter(static_cast<double>(digit_bytes) / static_cast<double>(keys));
  state.counters["digit_key_cells"] =
      benchmark::Counter(static_cast<double>(digit_cells) / static_cast<double>(keys));
  state.counters["key_to_refresh_us"] =
      benchmark::Counter(static_cast<double>(latency_ns) / 1000.0 / static_cast<double>(keys));
}
BENCHMARK(BM_CalcPictureAndDigitKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
