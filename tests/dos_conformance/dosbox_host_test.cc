// CALC.COM and ORDERFRM.COM on a DOS that is not ours: DOSBox, whose BIOS,
// keyboard buffer and DOS are its own. QHOST.COM does there what a host
// program does: it paints its screen (every character and attribute), puts
// the cursor in place and shape, puts the keys into the BIOS keyboard
// buffer, runs the program with DOS function 4Bh and records the screen, the
// cursor and the exit code. Each scenario is also a pcsim command line for
// the native program; both must leave the same screen, cell for cell, the
// same cursor and the same exit code, and print the same bytes.
//
// The printer is QHOST's: DOSBox's own LPT1 keeps no byte a test could
// read and never fails, so QHOST answers the writes to the handle the
// program opens on LPT1 itself (a hook on interrupt 21h), keeps the bytes,
// and fails a write as pcsim's --printer says, through the program's own
// critical-error handler, as DOS does.
//
// What DOSBox cannot do, and so what these scenarios leave out:
// - its lock keys: DOSBox's BIOS keeps the keyboard flags with its own
//   keyboard, so a script that toggles Caps, Num or Scroll Lock is refused;
// - the mouse: DOSBox's mouse driver is always there (the native run has
//   --mouse to match) but no scripted mouse event reaches it, so none is
//   allowed;
// - time: DOSBox runs in real time and its speaker is off, so pauses are
//   refused, and tones, snapshots and elapsed time are not compared.
//
// All scenarios run in one DOSBox start, from one batch file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/pcsim_options.h"
#include "apps/programs.h"
#include "pc/machine/devices.h"
#include "sim/scenario.h"
#include "testing/host_files.h"
#include "testing/same_outcome.h"
#include "tests/dos_conformance/dosbox_batch.h"

namespace {

namespace fs = std::filesystem;

using namespace host_files;

struct HostCase {
  const char* label;
  const char* program;  // as pcsim names it
  const char* tail;
  const char* keys;
  int expected_exit;
  uint8_t mode = 3;
  int rows = 25;
  uint8_t cursor_start = 4;
  uint8_t cursor_end = 9;
  const char* printer = "ready";  // as pcsim's --printer
  int printer_fail_after = 0;
};

// Scenarios that end in Ctrl-Break leave the calculator's picture on the
// screen (exit 255, "^C" at the cursor), so that what it computed shows.
const HostCase kCases[] = {
    {"entry_and_arithmetic", "calc", "/QX", "12.5*4=-7/3={Ctrl-Break}", 255},
    {"memory_and_decimals", "calc", "/QX", "12+3=M+D4C5M-D1MR{Ctrl-Break}", 255},
    {"f5_moves", "calc", "/QX",
     "{F5}{Right}{Right}{Right}{Down}{Enter}8{F5}{Left}{Enter}{Ctrl-Break}", 255},
    {"esc_restores_the_host_screen", "calc", "/QX", "12+3={F5}{Left}{Up}{Enter}{Esc}", 0},
    {"esc_restores_a_hidden_cursor", "calc", "/QX", "7*6={Esc}", 0, 3, 25, 0x20, 0x07},
    {"ctrl_break", "calc", "/QX", "12{Ctrl-Break}", 255},
    {"overflow", "calc", "/QX", "999999999999999**100000000={Ctrl-Break}", 255},
    {"division_by_zero", "calc", "/QX", "7/0={Ctrl-Break}", 255},
    {"rows_43", "calc", "/QX", "{F5}{Down}{Down}{Enter}9{Ctrl-Break}", 255, 3, 43},
    {"rows_50_restored", "calc", "/QX", "{F5}{Down}{Enter}{Esc}", 0, 3, 50},
    {"monochrome", "calc", "/QX", "6*7={Ctrl-Break}", 255, 7, 25, 11, 12},
    {"forty_columns", "calc", "/QX", "5+2={Ctrl-Break}", 255, 1},
    {"graphics_mode", "calc", "/QX", "{Esc}", 0, 0x13},
    {"without_the_switch", "calc", "", "", 0},
    {"orderform_prints", "orderform", "", " ", 0},
    {"orderform_forty_columns", "orderform", "", "x", 0, 0},
    // Ctrl-Break ends the key wait as a key; the printer, in raw mode,
    // never lets DOS look for the break, so the form is printed.
    {"orderform_ctrl_break", "orderform", "", "{Ctrl-Break}", 0},
    // Every printer fault, at the first byte and in the middle of a line.
    {"orderform_absent_printer", "orderform", "", " ", 5, 3, 25, 4, 9, "absent"},
    {"orderform_offline", "orderform", "", " ", 152, 3, 25, 4, 9, "offline"},
    {"orderform_paper_out_midway", "orderform", "", " ", 159, 3, 25, 4, 9, "paperout", 500},
    {"orderform_write_fault_midway", "orderform", "", " ", 160, 3, 25, 4, 9, "fault", 1001},
    {"orderform_general_failure", "orderform", "", " ", 162, 3, 25, 4, 9, "failure", 37},
};

void PrintTo(const HostCase& c, std::ostream* os) {
  *os << c.label;
}

// The host's screen: every character, and in every run of 256 cells every
// attribute.
std::vector<uint8_t> HostScreen(const HostCase& c) {
  const int columns = c.mode <= 1 ? 40 : 80;
  std::vector<uint8_t> cells;
  for (int i = 0; i < c.rows * columns; ++i) {
    cells.push_back(static_cast<uint8_t>(i % 256));
    cells.push_back(static_cast<uint8_t>((i * 7 + i / 256) % 256));
  }
  return cells;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%Xh", value);
  return text;
}

// The pcsim command line of a case, with the host screen in `screen_file`.
std::vector<std::string> PcsimArgs(const HostCase& c, const fs::path& screen_file) {
  std::vector<std::string> args = {
      "--mouse",
      "--screen",
      screen_file.string(),
      "--mode",
      Hex(c.mode),
      "--rows",
      std::to_string(c.rows),
      "--cursor",
      "11,7",
      "--cursor-shape",
      std::to_string(c.cursor_start) + "," + std::to_string(c.cursor_end),
      "--keys",
      c.keys,
      "--printer",
      c.printer,
      "--printer-fail-after",
      std::to_string(c.printer_fail_after),
      c.program,
  };
  if (*c.tail != 0) args.emplace_back(c.tail);
  return args;
}

std::string CommandLine(const std::vector<std::string>& args) {
  std::string line = "build/pcsim";
  for (const std::string& a : args) line += " '" + a + "'";
  return line;
}

void PutWord(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint8_t HostPrinterMode(sim::PrinterMode mode) {
  switch (mode) {
    case sim::PrinterMode::kReady:
      return kPrinterReady;
    case sim::PrinterMode::kAbsent:
      return kPrinterAbsent;
    case sim::PrinterMode::kOffline:
      return kPrinterOffline;
    case sim::PrinterMode::kPaperOut:
      return kPrinterPaperOut;
    case sim::PrinterMode::kFault:
      return kPrinterFault;
    case sim::PrinterMode::kGeneralFailure:
      break;
  }
  return kPrinterFailure;
}

// QHOST's scenario file for the scenario pcsim made; an empty vector and a
// reason for what DOSBox cannot be given.
std::vector<uint8_t> HostScenarioFile(const sim::Scenario& s, const char* executable,
                                      std::string& refused) {
  std::vector<uint16_t> keys;
  for (const sim::ScriptStep& step : s.keys) {
    using pc::machine::InputKind;
    if (step.is_wait()) {
      refused = "a pause: DOSBox runs in real time";
    } else if (step.event().kind == InputKind::kKey) {
      keys.push_back(step.event().key_word);
    } else if (step.event().kind == InputKind::kCtrlBreak) {
      keys.push_back(kCtrlBreak);
    } else if (step.event().kind == InputKind::kSnapshot) {
      refused = "a snapshot: only the screen at the end is recorded";
    } else if (step.event().kind == InputKind::kMouseMove ||
               step.event().kind == InputKind::kMouseButton) {
      refused = "a mouse event: none reaches DOSBox's mouse driver";
    } else {
      refused = "a lock key: DOSBox's BIOS keeps the keyboard flags itself";
    }
  }
  if (!refused.empty()) return {};
  const std::vector<uint8_t>& cells = s.machine.screen;
  std::vector<uint8_t> file(kScenarioKeys + 2 * keys.size() + cells.size(), 0);
  std::copy(std::begin(kScenarioMagic), std::end(kScenarioMagic), file.begin());
  file[kScenarioMode] = s.machine.video_mode;
  file[kScenarioRows] = static_cast<uint8_t>(s.machine.rows);
  file[kScenarioCursorCol] = static_cast<uint8_t>(s.machine.cursor_col - 1);
  file[kScenarioCursorRow] = static_cast<uint8_t>(s.machine.cursor_row - 1);
  file[kScenarioCursorStart] = s.machine.cursor_start;
  file[kScenarioCursorEnd] = s.machine.cursor_end;
  file[kScenarioPrinter] = HostPrinterMode(s.printer);
  PutWord(file, kScenarioPrinterFailAfter, static_cast<uint16_t>(s.printer_fail_after));
  PutWord(file, kScenarioKeyCount, static_cast<uint16_t>(keys.size()));
  PutWord(file, kScenarioCellBytes, static_cast<uint16_t>(cells.size()));
  const std::string program = executable;
  std::copy(program.begin(), program.end(), file.begin() + kScenarioProgram);
  const std::vector<uint8_t>& tail = s.machine.command_tail;
  file[kScenarioTail] = static_cast<uint8_t>(tail.size());
  std::copy(tail.begin(), tail.end(), file.begin() + kScenarioTail + 1);
  for (size_t i = 0; i < keys.size(); ++i) PutWord(file, kScenarioKeys + 2 * i, keys[i]);
  std::copy(cells.begin(), cells.end(), file.begin() + kScenarioKeys + 2 * keys.size());
  return file;
}

struct HostResult {
  uint8_t status = kBadScenario;
  uint16_t run_error = 0;
  uint8_t exit_code = 0;
  uint8_t end_type = 0;
  sim::Screen screen;
  std::vector<uint8_t> printed;
};

std::optional<HostResult> ReadHostResult(const fs::path& path) {
  const std::vector<uint8_t> d = dosbox_batch::ReadBytes(path);
  if (d.size() < kResultCells ||
      !std::equal(std::begin(kResultMagic), std::end(kResultMagic), d.begin())) {
    return std::nullopt;
  }
  HostResult r;
  r.status = d[kResultStatus];
  r.run_error = static_cast<uint16_t>(d[kResultRunError] | (d[kResultRunError + 1] << 8));
  r.exit_code = d[kResultExitCode];
  r.end_type = d[kResultEndType];
  sim::Screen& s = r.screen;
  s.mode = d[kResultMode];
  s.rows = d[kResultRows];
  s.columns = d[kResultColumns];
  const size_t cell_bytes = static_cast<size_t>(d[kResultRows] * d[kResultColumns] * 2);
  const size_t printed = static_cast<size_t>(d[kResultPrinted] | (d[kResultPrinted + 1] << 8));
  if (d.size() != kResultCells + cell_bytes + printed) return std::nullopt;
  s.cells.assign(d.begin() + kResultCells, d.begin() + kResultCells + cell_bytes);
  r.printed.assign(d.begin() + kResultCells + cell_bytes, d.end());
  s.cursor_col = d[kResultCursorCol];
  s.cursor_row = d[kResultCursorRow];
  s.cursor_start = d[kResultCursorStart];
  s.cursor_end = d[kResultCursorEnd];
  s.cursor_visible = pc::machine::CursorShows(s.cursor_start, s.cursor_end);
  if (s.cells.size() != static_cast<size_t>(s.rows * s.columns * 2)) return std::nullopt;
  return r;
}

const char* ExecutableOf(const HostCase& c) {
  return std::string_view(c.program) == "calc" ? "CALC.COM" : "ORDERFRM.COM";
}

// One DOSBox run for every case, before the first test looks.
class DosboxHost : public testing::TestWithParam<HostCase> {
 protected:
  static void SetUpTestSuite() {
    folder_ = dosbox_batch::NewFolder("dosbox-host");
    if (folder_.empty()) return;
    for (const char* exe : {"CALC.COM", "ORDERFRM.COM", "QHOST.COM"}) {
      fs::copy_file(testlib::DosPath(exe), folder_ / exe);
    }
    std::string batch = "@echo off\r\n";
    int n = 0;
    for (const HostCase& c : kCases) {
      const std::string stem = "S" + std::to_string(++n);
      Prepared& p = prepared_[c.label];
      p.stem = stem;
      dosbox_batch::WriteBytes(folder_ / (stem + ".SCR"), HostScreen(c));
      p.args = PcsimArgs(c, folder_ / (stem + ".SCR"));
      const apps::PcsimParse parse = apps::ParsePcsimOptions(p.args);
      if (!parse.ok) {
        p.refused = "pcsim refuses its options: " + parse.error;
        continue;
      }
      p.scenario = parse.options.scenario;
      const std::vector<uint8_t> file = HostScenarioFile(p.scenario, ExecutableOf(c), p.refused);
      if (file.empty()) continue;
      dosbox_batch::WriteBytes(folder_ / (stem + ".QHS"), file);
      batch += "QHOST " + stem + ".QHS " + stem + ".QHR\r\n";
    }
    batch += "exit\r\n";
    dosbox_batch::WriteBytes(folder_ / "HOST.BAT",
                             std::vector<uint8_t>(batch.begin(), batch.end()));
    dosbox_status_ = dosbox_batch::RunBatch(folder_, "HOST.BAT", 120);
  }

  // The folder stays when a scenario failed, for a look at its files.
  static void TearDownTestSuite() {
    if (!folder_.empty() && !testing::UnitTest::GetInstance()->Failed()) fs::remove_all(folder_);
  }

  struct Prepared {
    std::string stem;
    std::vector<std::string> args;
    sim::Scenario scenario;
    std::string refused;
  };
  static fs::path folder_;
  static std::map<std::string, Prepared> prepared_;
  static int dosbox_status_;
};

fs::path DosboxHost::folder_;
std::map<std::string, DosboxHost::Prepared> DosboxHost::prepared_;
int DosboxHost::dosbox_status_ = -1;

TEST_P(DosboxHost, TheProgramLeavesWhatItLeavesNatively) {
  const HostCase& c = GetParam();
  ASSERT_FALSE(folder_.empty()) << "no folder for the scenarios";
  ASSERT_EQ(dosbox_status_, 0) << "DOSBox did not run the scenarios to their end";
  const Prepared& p = prepared_.at(c.label);
  ASSERT_EQ(p.refused, "") << "DOSBox cannot be given " << p.refused;
  SCOPED_TRACE("native: " + CommandLine(p.args));

  const apps::Program* program = apps::FindProgram(c.program);
  ASSERT_NE(program, nullptr);
  sim::Scenario scenario = p.scenario;
  scenario.machine.program_path = std::string(program->default_path);
  const sim::Outcome native = sim::RunScenario(program->main, scenario);
  ASSERT_TRUE(native.exited());
  EXPECT_EQ(native.result.exit_code, c.expected_exit);

  const std::optional<HostResult> dosbox = ReadHostResult(folder_ / (p.stem + ".QHR"));
  ASSERT_TRUE(dosbox.has_value()) << "no result from QHOST in " << folder_ / (p.stem + ".QHR");
  ASSERT_EQ(dosbox->status, kRan) << "QHOST could not run " << ExecutableOf(c) << ": DOS error "
                                  << dosbox->run_error;
  EXPECT_EQ(dosbox->end_type, 0) << "the program did not end through function 4Ch";
  EXPECT_EQ(dosbox->exit_code, native.result.exit_code);
  testlib::ExpectSameScreen(native.screen, dosbox->screen, "the screen in DOSBox");
  ASSERT_LE(native.printed.size(), kMaxPrinted);
  EXPECT_EQ(std::string(dosbox->printed.begin(), dosbox->printed.end()),
            std::string(native.printed.begin(), native.printed.end()))
      << "the bytes printed in DOSBox";
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DosboxHost, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace

int main(int argc, char** argv) {
  return dosbox_batch::RunTestsIfDosboxIsThere(argc, argv, "dosbox_host_test");
}
