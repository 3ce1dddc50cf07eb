#include <gtest/gtest.h>

#include <string>

#include "orderform/order_form.h"
#include "orderform/orderform_main.h"
#include "pc/bios_data_area.h"
#include "sim/scenario.h"
#include "testing/dump_if_failed.h"
#include "testing/expected_form.h"
#include "testing/orderform_session.h"
#include "testing/rig.h"
#include "testing/screen_text.h"
#include "testing/screens.h"

namespace orderform_test {
namespace {

using testlib::Chars;
using testlib::ExpectedDocument;
using testlib::ExpectedLine;
using testlib::FilledScreen;
using testlib::Rig;
using testlib::RigSetup;

constexpr std::string_view kTitle = " Print Quillamonder Order Form ";
constexpr std::string_view kPrompt = " Set paper to top of form and press any key when ready... ";

sim::Outcome RunOrderForm(sim::Scenario scenario, std::string_view keys = " ") {
  scenario.keys = sim::Keys(keys);
  return testlib::RunScenario(&orderform::Main, scenario);
}

// Every cell blank in `attr`.
bool Cleared(const sim::Screen& screen, uint8_t attr) {
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (screen.Char(col, row) != ' ' || screen.Attr(col, row) != attr) return false;
    }
  }
  return true;
}

TEST(OrderProgram, CompleteRunEndsClearedWithTheCursorShown) {
  sim::Scenario scenario;
  scenario.machine.screen = testlib::VariedHostScreen();
  scenario.machine.screen[1] = 0x1E;  // the cell under the cursor at 1,1
  const sim::Outcome outcome = RunOrderForm(scenario);
  ASSERT_TRUE(outcome.exited());
  EXPECT_EQ(outcome.result.exit_code, 0);
  EXPECT_EQ(outcome.printed, ExpectedDocument(orderform::BuildVendorSettings()));
  EXPECT_TRUE(Cleared(outcome.screen, 0x1E));
  EXPECT_EQ(outcome.text_attr, 0x1E);
  EXPECT_EQ(outcome.screen.cursor_col, 0);
  EXPECT_EQ(outcome.screen.cursor_row, 0);
  EXPECT_TRUE(outcome.screen.cursor_visible);
  EXPECT_EQ(outcome.screen.cursor_start, 6);
  EXPECT_EQ(outcome.screen.cursor_end, 7);
  EXPECT_EQ(outcome.console, "");
}

TEST(OrderProgram, PromptWindowWhileWaiting) {
  sim::Scenario scenario;
  scenario.machine.screen = testlib::VariedHostScreen();
  scenario.machine.screen[1] = 0x07;
  const sim::Outcome outcome = RunOrderForm(scenario, "{Snap} ");
  ASSERT_EQ(outcome.snapshots.size(), 1u);
  const sim::Screen& shown = outcome.snapshots[0];
  EXPECT_FALSE(shown.cursor_visible);
  EXPECT_EQ(Chars(shown, 12, 24, 54), kTitle);
  EXPECT_EQ(shown.Char(8, 11), 0xDA);
  EXPECT_EQ(Chars(shown, 13, 11, 68), kPrompt);
  for (int col = 11; col <= 68; ++col) EXPECT_EQ(shown.Attr(col - 1, 12), 0x4E) << col;
  EXPECT_EQ(shown.Attr(9, 12), 0x4F);
  // The rest was cleared in the normal attribute; the shadow darkens it.
  EXPECT_EQ(shown.Attr(0, 0), 0x07);
  EXPECT_EQ(shown.Char(40, 20), ' ');
  EXPECT_EQ(shown.Attr(72, 13), 0x07);
}

TEST(OrderProgram, BlinkBitOfTheStartAttributeIsCleared) {
  sim::Scenario scenario;
  scenario.machine.screen = FilledScreen('x', 0x9F);
  const sim::Outcome outcome = RunOrderForm(scenario, "{Snap} ");
  ASSERT_EQ(outcome.snapshots.size(), 1u);
  EXPECT_EQ(outcome.snapshots[0].Attr(0, 0), 0x1F);  // cleared at the start
  EXPECT_EQ(outcome.snapshots[0].Char(0, 0), ' ');
  EXPECT_TRUE(Cleared(outcome.screen, 0x1F));  // and at the end
  EXPECT_EQ(outcome.result.exit_code, 0);
}

// A graphics start mode becomes colour text, and a 40-column text mode its
// 80-column counterpart, so that the window stands on row 13 where it
// belongs and nothing wraps onto the rows below.
TEST(OrderProgram, StartModesOtherThanEightyColumnTextAreSwitched) {
  struct Case {
    uint8_t start_mode;
    uint8_t mode;
  };
  for (const Case c : {Case{0x04, 3}, Case{0x13, 3}, Case{0, 2}, Case{1, 3}}) {
    sim::Scenario scenario;
    scenario.machine.video_mode = c.start_mode;
    const sim::Outcome outcome = RunOrderForm(scenario, "{Snap} ");
    ASSERT_EQ(outcome.snapshots.size(), 1u);
    const sim::Screen& shown = outcome.snapshots[0];
    EXPECT_EQ(shown.mode, c.mode) << int{c.start_mode};
    EXPECT_EQ(shown.columns, 80) << int{c.start_mode};
    EXPECT_EQ(Chars(shown, 13, 11, 68), kPrompt) << int{c.start_mode};
    for (int row = 16; row <= 25; ++row) {
      EXPECT_EQ(Chars(shown, row, 1, 80), std::string(80, ' ')) << "row " << row;
    }
    EXPECT_EQ(outcome.screen.mode, c.mode);
    EXPECT_EQ(outcome.result.exit_code, 0);
  }
}

TEST(OrderProgram, MonochromeKeepsThePromptColours) {
  sim::Scenario scenario;
  scenario.machine.video_mode = 7;
  const sim::Outcome outcome = RunOrderForm(scenario, "{Snap} ");
  ASSERT_EQ(outcome.snapshots.size(), 1u);
  const sim::Screen& shown = outcome.snapshots[0];
  EXPECT_EQ(shown.Attr(10, 12), 0x4E);
  EXPECT_EQ(shown.Attr(9, 12), 0x07);   // the frame in light grey on black
  EXPECT_EQ(shown.Attr(30, 11), 0x07);  // and the title
  EXPECT_EQ(outcome.screen.cursor_start, 12);
  EXPECT_EQ(outcome.screen.cursor_end, 13);
}

TEST(OrderProgram, TuneInTheSpeakerLog) {
  const sim::Outcome outcome = RunOrderForm(sim::Scenario{});
  ASSERT_EQ(outcome.tones.size(), 3u);
  const uint64_t t0 = outcome.tones[0].start_us;
  const std::pair<uint32_t, uint64_t> want[] = {{1200, 60'000}, {1000, 30'000}, {800, 10'000}};
  const uint64_t starts[] = {0, 80'000, 130'000};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(outcome.tones[i].freq_hz, want[i].first);
    EXPECT_EQ(outcome.tones[i].duration_us, want[i].second);
    EXPECT_EQ(outcome.tones[i].start_us - t0, starts[i]);
  }
}

TEST(OrderProgram, ExtendedKeyLeavesNothingInTheBuffer) {
  for (const std::string_view key : {"{F1}", "{Up}", "{F11}"}) {
    RigSetup setup;
    setup.keys = key;
    Rig rig(setup);
    const pc::machine::RunResult result = rig.RunMain(&orderform::Main);
    EXPECT_EQ(result.end, pc::machine::RunEnd::kExited) << key;
    EXPECT_EQ(result.exit_code, 0) << key;
    pc::machine::Machine& m = rig.machine();
    const uint32_t bda = pc::bda::kSegment << 4;
    EXPECT_EQ(m.Peek(bda + pc::bda::kBufferHead), m.Peek(bda + pc::bda::kBufferTail)) << key;
    EXPECT_EQ(rig.printer().received().size(),
              ExpectedDocument(orderform::BuildVendorSettings()).size());
  }
}

TEST(OrderProgram, PrinterIsPutIntoRawMode) {
  RigSetup setup;
  setup.keys = " ";
  Rig rig(setup);
  rig.RunMain(&orderform::Main);
  // The first handle past the five standard ones is the printer's.
  EXPECT_TRUE(rig.machine().raw_mode(5));
}

struct FailureMode {
  sim::PrinterMode mode;
  int code;
};

// Whichever line's write fails, the program stops right after it: nothing of
// a later line is sent, the report names the code and the line, and the
// cursor stays hidden.
TEST(OrderProgram, PrinterFailingAtEachLine) {
  const FailureMode modes[] = {{sim::PrinterMode::kOffline, 152},
                               {sim::PrinterMode::kPaperOut, 159},
                               {sim::PrinterMode::kFault, 160},
                               {sim::PrinterMode::kGeneralFailure, 162}};
  const std::vector<uint8_t> document = ExpectedDocument(orderform::BuildVendorSettings());
  size_t line_start = 0;
  for (int line = 1; line <= 54; ++line) {
    const size_t line_bytes = ExpectedLine(line, orderform::BuildVendorSettings()).size() + 2;
    // Alternately before the first byte of the line and part of the way in.
    const size_t accepted = line % 2 == 0 ? 0 : line_bytes / 2;
    const FailureMode& m = modes[static_cast<size_t>(line) % 4];
    sim::Scenario scenario;
    scenario.printer = m.mode;
    scenario.printer_fail_after = line_start + accepted;
    const sim::Outcome outcome = RunOrderForm(scenario);
    ASSERT_TRUE(outcome.exited()) << "line " << line;
    EXPECT_EQ(outcome.result.exit_code, m.code) << "line " << line;
    EXPECT_EQ(outcome.console, testlib::OrderReport(m.code, line)) << "line " << line;
    const std::vector<uint8_t> sent(
        document.begin(), document.begin() + static_cast<ptrdiff_t>(line_start + accepted));
    EXPECT_EQ(outcome.printed, sent) << "line " << line;
    EXPECT_FALSE(outcome.screen.cursor_visible) << "line " << line;
    EXPECT_EQ(Chars(outcome.screen, 1, 1, 31), testlib::OrderReport(m.code, line).substr(0, 31));
    line_start += line_bytes;
  }
}

TEST(OrderProgram, OpenFailureIsReportedAfterTheKeyWait) {
  RigSetup setup;
  setup.keys = "{Wait:500} ";
  setup.printer = sim::PrinterMode::kAbsent;
  Rig rig(setup);
  const pc::machine::RunResult result = rig.RunMain(&orderform::Main);
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_EQ(rig.machine().console(), testlib::OrderReport(5, 1));
  EXPECT_TRUE(rig.printer().received().empty());
  EXPECT_EQ(rig.printer().writes(), 0);
  // The wait ran as usual before the report.
  EXPECT_GE(rig.machine().ElapsedUs(), 500'000u);
  // No handle was opened, so no other device's word was touched.
  EXPECT_FALSE(rig.machine().raw_mode(0));
  EXPECT_FALSE(rig.machine().View().cursor_visible);
}

TEST(OrderProgram, CtrlBreakBeforeTheWaitEndsWith255AndNoReport) {
  // A break recorded before the key wait ends the program at its first key test.
  sim::Scenario scenario;
  scenario.keys = sim::Keys(" ");
  struct BreakFirst {
    static void Main(runtime::RunTime& rt) {
      rt.Start();
      // The BIOS break interrupt as the keyboard would raise it.
      pc::Regs r;
      rt.bus().Int(0x1B, r);
      orderform::Main(rt);
    }
  };
  const sim::Outcome outcome = testlib::RunScenario(&BreakFirst::Main, scenario);
  EXPECT_EQ(outcome.result.exit_code, 255);
  EXPECT_EQ(outcome.console.find("Runtime error"), std::string::npos);
  EXPECT_TRUE(outcome.printed.empty());
}

}  // namespace
}  // namespace orderform_test
