// Comparing what one scenario left behind on two builds of a program (the
// native one and a DOS executable on the emulated CPU or in DOSBox): screen
// by screen, cell by cell, and everything else the PC saw.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/scenario.h"

namespace testlib {

inline std::string TonesText(const std::vector<sim::Tone>& tones) {
  std::string text;
  for (const sim::Tone& t : tones) {
    text += std::to_string(t.start_us) + ":" + std::to_string(t.freq_hz) + "Hz/" +
            std::to_string(t.duration_us) + " ";
  }
  return text;
}

// Every cell's character and attribute, the cursor's place, shape and
// visibility.
inline void ExpectSameScreen(const sim::Screen& native, const sim::Screen& dos,
                             const std::string& what) {
  EXPECT_EQ(native.mode, dos.mode) << what;
  ASSERT_EQ(native.rows, dos.rows) << what;
  ASSERT_EQ(native.columns, dos.columns) << what;
  for (int row = 0; row < native.rows; ++row) {
    EXPECT_EQ(native.RowText(row), dos.RowText(row)) << what << ", row " << row;
    EXPECT_EQ(native.RowAttrs(row), dos.RowAttrs(row)) << what << ", attributes of row " << row;
  }
  EXPECT_EQ(native.cursor_col, dos.cursor_col) << what;
  EXPECT_EQ(native.cursor_row, dos.cursor_row) << what;
  EXPECT_EQ(native.cursor_start, dos.cursor_start) << what;
  EXPECT_EQ(native.cursor_end, dos.cursor_end) << what;
  EXPECT_EQ(native.cursor_visible, dos.cursor_visible) << what;
}

// The whole outcome of a scenario on the simulated PC: how the run ended,
// the final screen and every snapshot, tones, printer, console and time.
inline void ExpectSameOutcome(const sim::Outcome& native, const sim::Outcome& dos) {
  EXPECT_EQ(native.result.end, dos.result.end);
  EXPECT_EQ(native.result.exit_code, dos.result.exit_code);
  ExpectSameScreen(native.screen, dos.screen, "final screen");
  EXPECT_EQ(TonesText(native.tones), TonesText(dos.tones));
  EXPECT_EQ(native.printed, dos.printed);
  EXPECT_EQ(native.printer_writes, dos.printer_writes);
  EXPECT_EQ(native.console, dos.console);
  ASSERT_EQ(native.snapshots.size(), dos.snapshots.size());
  for (size_t i = 0; i < native.snapshots.size(); ++i) {
    ExpectSameScreen(native.snapshots[i], dos.snapshots[i], "snapshot " + std::to_string(i));
  }
  EXPECT_EQ(native.elapsed_us, dos.elapsed_us);
}

// The DOS executable of the tests' own dos build.
inline std::string DosPath(const char* executable) {
  return std::string(QA_DOS_DIR) + "/" + executable;
}

}  // namespace testlib
