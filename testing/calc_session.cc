#include "testing/calc_session.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

#include "calc/calc_main.h"
#include "sim/scenario.h"
#include "testing/screen_text.h"

namespace testlib {
namespace {

// Counts the error beeps (their 800 Hz first tone) that sound while the
// program works on one event.
class BeepCounter final : public pc::machine::Speaker {
 public:
  explicit BeepCounter(const StreamInput& input) : input_(input) {}
  void Tone(uint64_t /*at_us*/, uint32_t freq_hz) override {
    if (input_.released() != group_) {
      group_ = input_.released();
      beeps_ = 0;
    }
    if (freq_hz >= 799 && freq_hz <= 801) ++beeps_;
  }
  // Beeps while `released` events had been taken.
  int BeepsIn(size_t released) const { return released == group_ ? beeps_ : 0; }

 private:
  const StreamInput& input_;
  size_t group_ = 0;
  int beeps_ = 0;
};

// Checks each presented screen against the host's and keeps the first fault.
class GuardingDisplay final : public pc::machine::Display {
 public:
  GuardingDisplay(const std::vector<uint8_t>& host, int rows) : host_(host), rows_(rows) {}
  void Present(const pc::machine::VideoView& view) override { Check(view); }
  void Snapshot(const pc::machine::VideoView& view) override {
    Check(view);
    last_snapshot_.assign(view.cells.begin(), view.cells.end());
  }
  const std::vector<uint8_t>& last_snapshot() const { return last_snapshot_; }
  const std::string& fault() const { return fault_; }
  long checks() const { return checks_; }

 private:
  void Check(const pc::machine::VideoView& view) {
    ++checks_;
    if (!fault_.empty()) return;
    if (view.rows != rows_ || view.columns != 80 || view.cells.size() != host_.size()) {
      fault_ = "the screen's size changed";
      return;
    }
    // The calculator's corner, 0-based; none before the first drawing and after the end.
    const std::optional<Place> corner = FindCalculator(view.cells);
    const int x = corner ? corner->column - 1 : -100;
    const int y = corner ? corner->row - 1 : -100;
    // The longest memory text, 43 characters ("-", 39 digits, ".00"), runs
    // from x+6 to x+48 on its row and beyond; "^C" may follow at x+49, x+50.
    const int overrun_first = (y + 17) * 80 + x + 22;
    constexpr int kOverrunCells = 29;
    for (int row = 0; row < rows_; ++row) {
      if (row == 24) continue;  // the key hint's row
      for (int col = 0; col < 80; ++col) {
        if (col >= x && col < x + 22 && row >= y && row < y + 19) continue;
        const int cell = row * 80 + col;
        if (x >= 0 && cell >= overrun_first && cell < overrun_first + kOverrunCells) continue;
        const size_t at = static_cast<size_t>(cell) * 2;
        if (view.cells[at] != host_[at] || view.cells[at + 1] != host_[at + 1]) {
          char text[160];
          std::snprintf(text, sizeof text,
                        "screen %ld: cell at column %d, row %d changed outside the calculator "
                        "at column %d, row %d",
                        checks_, col + 1, row + 1, x + 1, y + 1);
          fault_ = text;
          return;
        }
      }
    }
  }
  const std::vector<uint8_t>& host_;
  int rows_;
  std::string fault_;
  long checks_ = 0;
  std::vector<uint8_t> last_snapshot_;
};

// A key refused with one error beep changes nothing: the screen as the next
// event goes out (cells, cursor place and shape) is the one as this key went
// out. Only keys with a character code are judged: the memory prompt reads
// an extended key as two codes, the second of which may be accepted. Only
// runs without a mouse are judged: a click or move taken in by the memory
// prompt's plain key read is seen by the next mouse look, as the next event
// goes out, and its beep would be put down to that event.
class RefusedKeyCheck {
 public:
  RefusedKeyCheck(const std::vector<InputEvent>& events, const StreamInput& input,
                  const BeepCounter& beeps)
      : events_(events), input_(input), beeps_(beeps) {}

  // As event released() goes out.
  void OnRelease(const pc::machine::VideoView& view) {
    Shown now;
    now.cells.assign(view.cells.begin(), view.cells.end());
    now.cursor_col = view.cursor_col;
    now.cursor_row = view.cursor_row;
    now.cursor_start = view.cursor_start;
    now.cursor_end = view.cursor_end;
    const size_t next = input_.released();
    if (next >= 1 && fault_.empty()) {
      const InputEvent& e = events_[next - 1];
      if (e.kind == InputKind::kKey && (e.key_word & 0xFF) != 0 && beeps_.BeepsIn(next) == 1 &&
          !(before_ == now)) {
        Describe(e, next - 1, now);
      }
    }
    before_ = std::move(now);
  }
  const std::string& fault() const { return fault_; }

 private:
  struct Shown {
    std::vector<uint8_t> cells;
    int cursor_col = 0;
    int cursor_row = 0;
    uint8_t cursor_start = 0;
    uint8_t cursor_end = 0;
    bool operator==(const Shown&) const = default;
  };

  void Describe(const InputEvent& e, size_t index, const Shown& now) {
    size_t cell = 0;
    while (cell * 2 < before_.cells.size() && before_.cells[cell * 2] == now.cells[cell * 2] &&
           before_.cells[cell * 2 + 1] == now.cells[cell * 2 + 1]) {
      ++cell;
    }
    char text[240];
    if (cell * 2 < before_.cells.size()) {
      std::snprintf(text, sizeof text,
                    "key %04Xh (event %zu) was refused with a beep but changed the cell at "
                    "column %zu, row %zu from '%c' %02Xh to '%c' %02Xh",
                    e.key_word, index, cell % 80 + 1, cell / 80 + 1, before_.cells[cell * 2],
                    before_.cells[cell * 2 + 1], now.cells[cell * 2], now.cells[cell * 2 + 1]);
    } else {
      std::snprintf(text, sizeof text,
                    "key %04Xh (event %zu) was refused with a beep but moved the cursor from "
                    "%d,%d (%d-%d) to %d,%d (%d-%d)",
                    e.key_word, index, before_.cursor_col + 1, before_.cursor_row + 1,
                    before_.cursor_start, before_.cursor_end, now.cursor_col + 1,
                    now.cursor_row + 1, now.cursor_start, now.cursor_end);
    }
    fault_ = text;
  }

  const std::vector<InputEvent>& events_;
  const StreamInput& input_;
  const BeepCounter& beeps_;
  Shown before_;
  std::string fault_;
};

// The 15 cells of the calculator's display on a screen: from 3 columns
// right of its corner, 2 rows down; empty when the calculator is not there.
std::string DisplayOn(const std::vector<uint8_t>& cells) {
  std::string shown;
  if (const std::optional<Place> corner = FindCalculator(cells)) {
    for (int i = 0; i < 15; ++i) {
      const int cell = (corner->row + 1) * 80 + corner->column + 2 + i;
      shown.push_back(static_cast<char>(cells[static_cast<size_t>(cell) * 2]));
    }
  }
  return shown;
}

// What of the host's screen and cursor is not back after the calculator ended
// with 0; empty when all is.
std::string NotRestored(const pc::machine::VideoView& view, const CalcHost& host,
                        const std::vector<uint8_t>& host_cells, bool cursor_was_visible) {
  if (!std::equal(view.cells.begin(), view.cells.end(), host_cells.begin(), host_cells.end())) {
    return "the host's screen is not back after Esc";
  }
  if (view.cursor_col != host.cursor_col - 1 || view.cursor_row != host.cursor_row - 1) {
    return "the cursor's place is not back after Esc";
  }
  if (view.cursor_start != host.cursor_start || view.cursor_end != host.cursor_end ||
      view.cursor_visible != cursor_was_visible) {
    return "the cursor's shape is not back after Esc: " + std::to_string(view.cursor_start) + "," +
           std::to_string(view.cursor_end) + (view.cursor_visible ? "" : " hidden") + " for " +
           std::to_string(host.cursor_start) + "," + std::to_string(host.cursor_end);
  }
  return {};
}

}  // namespace

CalcSessionResult RunCalcSession(std::vector<InputEvent> events, const CalcHost& host) {
  for (const InputEvent& event : EventsOf(kClosingKeys)) events.push_back(event);

  sim::Scenario scenario;
  scenario.clock = pc::machine::Clock::Calendar{};
  scenario.machine = MachineOf(host);
  pc::machine::MachineConfig& config = scenario.machine;
  // Every key may beep for a quarter of a second of virtual time.
  config.max_us = 60'000'000 + static_cast<uint64_t>(events.size()) * 1'000'000;

  StreamInput input(events);
  BeepCounter speaker(input);
  GuardingDisplay display(config.screen, host.rows);
  RefusedKeyCheck refused(events, input, speaker);
  sim::ProgramRun run(scenario, sim::OwnDevices{&display, &input, &speaker});
  pc::machine::Machine& machine = run.machine();
  if (!host.mouse) input.OnRelease([&] { refused.OnRelease(machine.View()); });

  const bool cursor_visible_at_start = machine.View().cursor_visible;

  CalcSessionResult out;
  out.result = run.Run(&calc::Main);
  out.events_released = input.released();
  out.screens_checked = display.checks();
  out.fault = display.fault().empty() ? refused.fault() : display.fault();
  if (!out.fault.empty()) return out;

  using pc::machine::RunEnd;
  if (out.result.end == RunEnd::kTimeLimit) {
    out.fault = "the run went past its time bound";
  } else if (out.result.end == RunEnd::kWaiting) {
    out.fault = "the run still waits for keys after the closing keys";
  } else if (input.break_released() && out.result.exit_code != 255) {
    out.fault = "exit code " + std::to_string(out.result.exit_code) + " after Ctrl-Break";
  } else if (!input.break_released() && out.result.exit_code != 0) {
    out.fault = "exit code " + std::to_string(out.result.exit_code) + " without Ctrl-Break";
  } else if (out.result.exit_code == 0) {
    // Unless an Esc of the events ended the run before, the snapshot came.
    const std::string shown = DisplayOn(display.last_snapshot());
    const bool closing_keys_read = input.released() >= events.size() - 1;
    if (closing_keys_read && shown != kClosingDisplay) {
      out.fault = "12 + 3 = shows \"" + shown + "\" after the events";
    } else {
      out.fault = NotRestored(machine.View(), host, config.screen, cursor_visible_at_start);
    }
  }
  return out;
}

// A host set up from a few bytes: mouse, adapter, rows, the cursor's shape
// and place.
CalcHost HostFrom(uint8_t flags, uint8_t shape, uint16_t place) {
  CalcHost host;
  host.mouse = (flags & 1) != 0;
  host.monochrome = (flags & 2) != 0;
  static constexpr int kRows[] = {25, 25, 43, 50};
  host.rows = host.monochrome ? 25 : kRows[(flags >> 2) & 3];
  host.cursor_start = shape & 15;
  host.cursor_end = shape >> 4;
  if (host.cursor_start == 0 && host.cursor_end == 0) host.cursor_end = 7;
  host.cursor_col = 1 + place % 80;
  host.cursor_row = 1 + (place / 80) % host.rows;
  return host;
}

}  // namespace testlib
