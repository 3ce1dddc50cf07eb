// Scenario helpers for the calculator's tests: a host screen full of varied
// cells, a scenario around a key script, and readers for the calculator's
// fields on a captured screen.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/calc_main.h"
#include "messages/utf8.h"
#include "pc/cp437.h"
#include "sim/scenario.h"
#include "testing/calc_host.h"
#include "testing/dump_if_failed.h"
#include "testing/screen_text.h"
#include "testing/screens.h"

namespace calc_test {

inline constexpr int kHomeX = 28;
inline constexpr int kHomeY = 5;
using testlib::kDoubleTopLeft;

inline sim::Scenario CalcScenario(std::string_view keys, std::string_view tail = "/QX") {
  sim::Scenario s;
  s.keys = sim::Keys(keys);
  s.machine = testlib::MachineOf(testlib::CalcHost{}, tail);
  return s;
}

inline sim::Outcome RunCalc(const sim::Scenario& s) {
  return testlib::RunScenario(&calc::Main, s);
}

// `count` cells from the 1-based (column, row) on, as raw code page 437 bytes.
inline std::string Cells(const sim::Screen& screen, int column, int row, int count) {
  return testlib::Chars(screen, row, column, column + count - 1);
}
inline std::string Attrs(const sim::Screen& screen, int column, int row, int count) {
  return testlib::Attrs(screen, row, column, column + count - 1);
}

// The 15 display cells of a calculator at (x, y), and its operator cell.
inline std::string DisplayField(const sim::Screen& screen, int x = kHomeX, int y = kHomeY) {
  return Cells(screen, x + 3, y + 2, 15);
}
inline char OperatorCell(const sim::Screen& screen, int x = kHomeX, int y = kHomeY) {
  return static_cast<char>(screen.Char(x + 20 - 1, y + 2 - 1));
}
// MemoryLine from column x+2 through x+20.
inline std::string MemoryLine(const sim::Screen& screen, int x = kHomeX, int y = kHomeY) {
  return Cells(screen, x + 2, y + 17, 19);
}

// A text written with the glyphs of code page 437, as its bytes.
inline std::string Cp437(std::string_view utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    const messages::Utf8Decoded decoded = messages::DecodeUtf8Whole(utf8, i);
    const char32_t cp = decoded.status == messages::Utf8Status::kChar ? decoded.code_point : '?';
    i += decoded.length;
    out.push_back(static_cast<char>(cp < 0x80 ? static_cast<uint8_t>(cp)
                                              : pc::cp437::FromUnicode(cp).value_or('?')));
  }
  return out;
}

// Right-aligned in 15 cells, as the display shows a text.
inline std::string Right15(std::string_view text) {
  return std::string(15 - text.size(), ' ') + std::string(text);
}

// Error beeps: each is an 800 Hz tone of 150 ms, then 600 Hz for 100 ms.
inline int BeepCount(const std::vector<sim::Tone>& tones) {
  int beeps = 0;
  for (size_t i = 0; i + 1 < tones.size(); ++i) {
    const bool high =
        tones[i].freq_hz >= 799 && tones[i].freq_hz <= 801 && tones[i].duration_us == 150'000;
    const bool low = tones[i + 1].freq_hz >= 599 && tones[i + 1].freq_hz <= 601 &&
                     tones[i + 1].duration_us == 100'000;
    if (high && low) ++beeps;
  }
  return beeps;
}

// Finds the calculator's top-left corner on a screen; false when it is not there.
inline bool FindCalculator(const sim::Screen& screen, int& x, int& y) {
  const std::optional<testlib::Place> corner = testlib::FindCalculator(screen.cells);
  if (!corner) return false;
  x = corner->column;
  y = corner->row;
  return true;
}

}  // namespace calc_test

namespace calc_test {

// One row of a key-sequence table: what the calculator shows after the keys.
struct KeyCase {
  KeyCase(const char* keys_in, std::string display_in, char operator_in = ' ',
          std::string memory_in = "", int beeps_in = 0)
      : keys(keys_in),
        display(std::move(display_in)),
        operator_cell(operator_in),
        memory(std::move(memory_in)),
        beeps(beeps_in) {}
  const char* keys;
  std::string display;  // all 15 cells
  char operator_cell;
  std::string memory;  // the 19 cells of MemoryLine; empty: blank
  int beeps;
};

inline void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.keys;
}

// Runs the keys, then checks the calculator at home as the case says. A
// second Esc ends the run when the keys leave a prompt open.
inline void ExpectKeyCase(const KeyCase& c) {
  const sim::Outcome out = RunCalc(CalcScenario(std::string(c.keys) + "{Snap}{Esc}{Esc}"));
  ASSERT_TRUE(out.exited());
  EXPECT_EQ(out.result.exit_code, 0);
  ASSERT_EQ(out.snapshots.size(), 1u);
  const sim::Screen& shot = out.snapshots[0];
  EXPECT_EQ(DisplayField(shot), c.display);
  EXPECT_EQ(OperatorCell(shot), c.operator_cell);
  EXPECT_EQ(MemoryLine(shot), c.memory.empty() ? std::string(19, ' ') : c.memory);
  EXPECT_EQ(BeepCount(out.tones), c.beeps);
  // Every tone belongs to a beep.
  EXPECT_EQ(out.tones.size(), static_cast<size_t>(2 * c.beeps));
}

}  // namespace calc_test
