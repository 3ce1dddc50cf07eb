// QPOP.COM on a DOS that is not ours: DOSBox. One batch file installs it,
// asks it everything its command line answers, runs POPHOST.COM under it
// in each scenario below and removes it again, with POPHOST's looks at the
// vectors and DOS's memory before, between and after; the test reads what
// each step left in its files.
//
// In each pop-up scenario POPHOST shows a varied screen and waits for keys
// (through the BIOS, in DOS's buffered input, or as MS-DOS waits with its
// idle interrupt) while its keyboard types the scenario's keys as they are
// asked for: keys for the host, the hot key, a calculator session, keys for
// the host again. Each time a key is asked for, POPHOST keeps the screen.
// The screens while the calculator is up must be pcsim's for the same keys
// of `calc /QX` over the same host screen, cell for cell, cursor included;
// the host's screen and cursor after Esc must be exactly as it drew them,
// and the host must get exactly its own keys.
//
// DOSBox's keyboard controller takes no scan codes from a program, so the
// hot key comes through the keyboard buffer here; a real key press, through
// the keyboard interrupt, is dosbox_window_test.py's.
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
#include "sim/key_script.h"
#include "sim/scenario.h"
#include "testing/pop_host_files.h"
#include "testing/same_outcome.h"
#include "tests/dos_conformance/dosbox_batch.h"

namespace {

namespace fs = std::filesystem;
using namespace pop_host_files;
using dosbox_batch::ReadBytes;
using dosbox_batch::WriteBytes;

constexpr uint16_t kHotKey = 0x3500;       // Alt+/, QPOP's own
constexpr uint16_t kOtherHotKey = 0x8A00;  // Ctrl+F12, as QPOP /K:Ctrl+F12 takes it
constexpr uint32_t kBeepUs = 200000;

// Where QPOP found it safe to pop up (qpop::PopUpPoint).
enum Point : uint8_t { kNoPopUp = 0, kAtKeyService = 1, kAtDosIdle = 3 };

struct PopUpCase {
  const char* label;
  const char* before;  // the host's keys before the hot key, a key script
  const char* calc;    // then the calculator's, to its {Esc} or {Ctrl-Break}
  const char* after;   // then the host's; the last one ends its wait
  Wait wait = kWaitKeyService;
  Point point = kAtKeyService;  // kNoPopUp: one beep instead
  uint8_t mode = 3;
  int rows = 25;
  uint8_t page = 0;  // 1: the host shows page 1, another screen on page 0
  uint8_t cursor_start = 4;
  uint8_t cursor_end = 9;
  uint16_t hot_key = kHotKey;  // kOtherHotKey: under QPOP /K:Ctrl+F12
  uint8_t busy_ticks = 0;      // timer ticks the host computes for before it waits
};

const PopUpCase kCases[] = {
    // The host computes first for half a second, with QPOP's timer
    // handler interrupting it: what it computes must not change.
    {"waiting_in_the_bios", "x", "12+3=M+D4C7/2={Esc}", "yq", kWaitKeyService, kAtKeyService, 3, 25,
     0, 4, 9, kHotKey, 9},
    {"waiting_in_dos_buffered_input", "ab", "6*7={Esc}", "cd{Enter}", kWaitBufferedInput},
    {"waiting_as_ms_dos_waits", "x", "9-4={F5}{Left}{Up}{Enter}{Esc}", "yq", kWaitLikeDos,
     kAtDosIdle},
    // Ctrl-Break ends the calculator as it ends CALC.COM; QPOP still puts
    // the host's screen back.
    {"ctrl_break", "", "12{Ctrl-Break}", "yq"},
    // The hot key while the calculator is up is the calculator's key
    // (one it passes over): never a second pop-up.
    {"hot_key_while_up", "", "1{Key:3500}2{Esc}", "q"},
    {"fifty_rows", "", "{F5}{Down}{Down}{Enter}5{Esc}", "q", kWaitKeyService, kAtKeyService, 3, 50},
    {"monochrome", "", "6*7={Esc}", "q", kWaitKeyService, kAtKeyService, 7, 25, 0, 11, 12},
    {"second_page_shown", "", "8/2={Esc}", "q", kWaitKeyService, kAtKeyService, 3, 25, 1},
    {"hidden_cursor", "", "7={Esc}", "q", kWaitKeyService, kAtKeyService, 3, 25, 0, 0x20, 0x07},
    {"graphics_mode_beeps", "", "", "q", kWaitKeyService, kNoPopUp, 0x13},
    {"forty_columns_beep", "", "", "q", kWaitKeyService, kNoPopUp, 1},
    // Reinstalled with another hot key: Alt+/ is a key like any other.
    {"another_hot_key", "{Key:3500}", "4*4={Esc}", "q", kWaitKeyService, kAtKeyService, 3, 25, 0, 4,
     9, kOtherHotKey},
};

void PrintTo(const PopUpCase& c, std::ostream* os) {
  *os << c.label;
}

// --- Keys, screens and files ------------------------------------------------------

// The key words of a key script; Ctrl-Break as kCtrlBreak.
std::vector<uint16_t> Words(std::string_view script) {
  std::vector<uint16_t> words;
  for (const sim::ScriptStep& step : sim::Keys(script)) {
    const pc::machine::InputEvent event = step.event();
    words.push_back(event.kind == pc::machine::InputKind::kCtrlBreak ? kCtrlBreak : event.key_word);
  }
  return words;
}

std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

int Columns(const PopUpCase& c) {
  return c.mode <= 1 || c.mode == 0x13 ? 40 : 80;
}

bool IsText(const PopUpCase& c) {
  return c.mode != 0x13;
}

// Every character, and in every run of 256 cells every attribute; `seed`
// makes another screen of the same kind.
std::vector<uint8_t> VariedCells(int rows, int columns, int seed) {
  std::vector<uint8_t> cells;
  for (int i = 0; i < rows * columns; ++i) {
    cells.push_back(static_cast<uint8_t>((i + seed) % 256));
    cells.push_back(static_cast<uint8_t>((i * 7 + i / 256 + seed * 13) % 256));
  }
  return cells;
}

// What DOS's buffered input shows of `text` typed at the cursor: each
// character in the cell's own attribute, the cursor after it.
void Echo(std::vector<uint8_t>& cells, int& col, int row, std::string_view text) {
  for (char c : text) {
    cells[static_cast<size_t>((row * 80 + col) * 2)] = static_cast<uint8_t>(c);
    ++col;
  }
}

void PutWord(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t WordAt(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

constexpr uint8_t kCursorCol = 10;  // the host's cursor, 0-based
constexpr uint8_t kCursorRow = 6;
constexpr uint8_t kPage0Col = 3;  // page 0's when page 1 is shown
constexpr uint8_t kPage0Row = 2;

std::vector<uint16_t> AllKeys(const PopUpCase& c) {
  std::vector<uint16_t> keys = Words(c.before);
  keys.push_back(c.hot_key);
  for (uint16_t k : Words(c.calc)) keys.push_back(k);
  for (uint16_t k : Words(c.after)) keys.push_back(k);
  return keys;
}

std::vector<uint8_t> ScenarioFile(const PopUpCase& c) {
  const std::vector<uint16_t> keys = AllKeys(c);
  std::vector<uint8_t> cells;
  if (IsText(c)) {
    cells = VariedCells(c.rows, Columns(c), 0);
    if (c.page == 1) {
      const std::vector<uint8_t> shown = VariedCells(c.rows, Columns(c), 101);
      cells.insert(cells.end(), shown.begin(), shown.end());
    }
  }
  std::vector<uint8_t> file(kScenarioKeys + 2 * keys.size() + cells.size(), 0);
  std::copy(std::begin(kScenarioMagic), std::end(kScenarioMagic), file.begin());
  file[kScenarioMode] = c.mode;
  file[kScenarioRows] = static_cast<uint8_t>(c.rows);
  file[kScenarioWait] = c.wait;
  file[kScenarioPage] = c.page;
  file[kScenarioCursorCol] = kCursorCol;
  file[kScenarioCursorRow] = kCursorRow;
  file[kScenarioCursorStart] = c.cursor_start;
  file[kScenarioCursorEnd] = c.cursor_end;
  file[kScenarioPage0Col] = kPage0Col;
  file[kScenarioPage0Row] = kPage0Row;
  PutWord(file, kScenarioStopKey, keys.back());
  PutWord(file, kScenarioKeyCount, static_cast<uint16_t>(keys.size()));
  file[kScenarioBusyTicks] = c.busy_ticks;
  PutWord(file, kScenarioCellBytes, static_cast<uint16_t>(cells.size()));
  for (size_t i = 0; i < keys.size(); ++i) PutWord(file, kScenarioKeys + 2 * i, keys[i]);
  std::copy(cells.begin(), cells.end(), file.begin() + kScenarioKeys + 2 * keys.size());
  return file;
}

struct Snapshot {
  uint8_t in_dos = 0;
  uint8_t page = 0;
  sim::Screen screen;
};

struct PopHostResult {
  uint8_t status = kBadScenario;
  uint8_t page = 0;
  sim::Screen screen;  // page 0's, with the shown page's cursor
  std::vector<uint8_t> page1_cells;
  int page0_col = 0;
  int page0_row = 0;
  std::vector<uint16_t> keys;
  std::string line;
  int beeps = 0;
  uint32_t beep_us = 0;
  int picture_faults = 0;
  uint16_t pop_ups = 0;
  uint16_t qpop_beeps = 0;
  uint8_t last_point = 0;
  uint8_t last_exit = 0;
  uint16_t stack_used = 0;
  uint16_t stack_bytes = 0;
  uint16_t busy_passes = 0;
  uint16_t busy_faults = 0;
  uint8_t state_faults = 0;
  std::vector<Snapshot> snapshots;
};

std::string ReadText(const fs::path& path) {
  const std::vector<uint8_t> d = ReadBytes(path);
  return std::string(d.begin(), d.end());
}

sim::Screen ScreenOf(std::vector<uint8_t> cells, uint8_t mode, int rows, int columns, int col,
                     int row, uint8_t start, uint8_t end) {
  sim::Screen s;
  s.mode = mode;
  s.rows = rows;
  s.columns = columns;
  s.cells = std::move(cells);
  s.cursor_col = col;
  s.cursor_row = row;
  s.cursor_start = start;
  s.cursor_end = end;
  s.cursor_visible = pc::machine::CursorShows(start, end);
  return s;
}

std::optional<PopHostResult> ReadResult(const fs::path& path, const PopUpCase& c) {
  const std::vector<uint8_t> d = ReadBytes(path);
  if (d.size() < kResultFixed ||
      !std::equal(std::begin(kResultMagic), std::end(kResultMagic), d.begin())) {
    return std::nullopt;
  }
  PopHostResult r;
  r.status = d[kResultStatus];
  r.page = d[kResultPage];
  r.page0_col = d[kResultPage0Col];
  r.page0_row = d[kResultPage0Row];
  r.beeps = d[kResultBeepCount];
  r.beep_us =
      WordAt(d, kResultBeepMicroseconds) | (uint32_t{WordAt(d, kResultBeepMicroseconds + 2)} << 16);
  r.picture_faults = WordAt(d, kResultPictureFaults);
  r.pop_ups = WordAt(d, kResultPopUps);
  r.qpop_beeps = WordAt(d, kResultBeeps);
  r.last_point = d[kResultLastPoint];
  r.last_exit = d[kResultLastExit];
  r.stack_used = WordAt(d, kResultStackUsed);
  r.stack_bytes = WordAt(d, kResultStackBytes);
  r.busy_passes = WordAt(d, kResultBusyPasses);
  r.busy_faults = WordAt(d, kResultBusyFaults);
  r.state_faults = d[kResultStateFaults];
  size_t at = kResultFixed;
  const uint16_t key_count = WordAt(d, kResultKeyCount);
  const uint8_t line_length = d[kResultLineLength];
  const uint16_t cell_bytes = WordAt(d, kResultCellBytes);
  const size_t page_bytes = static_cast<size_t>(c.rows * Columns(c) * 2);
  const size_t snapshot_bytes = kSnapshotHeader + (IsText(c) ? page_bytes : 0);
  const size_t pages = r.page == 1 ? 2 : 1;
  const size_t snapshots = d[kResultSnapshotCount];
  if (d.size() !=
      at + 2 * key_count + line_length + pages * cell_bytes + snapshots * snapshot_bytes) {
    return std::nullopt;
  }
  for (uint16_t i = 0; i < key_count; ++i, at += 2) r.keys.push_back(WordAt(d, at));
  r.line.assign(d.begin() + static_cast<std::ptrdiff_t>(at),
                d.begin() + static_cast<std::ptrdiff_t>(at + line_length));
  at += line_length;
  const auto cells_at = [&](size_t from, size_t bytes) {
    return std::vector<uint8_t>(d.begin() + static_cast<std::ptrdiff_t>(from),
                                d.begin() + static_cast<std::ptrdiff_t>(from + bytes));
  };
  r.screen = ScreenOf(cells_at(at, cell_bytes), d[kResultMode], d[kResultRows], Columns(c),
                      d[kResultCursorCol], d[kResultCursorRow], d[kResultCursorStart],
                      d[kResultCursorEnd]);
  at += cell_bytes;
  if (pages == 2) r.page1_cells = cells_at(at, cell_bytes);
  at += (pages - 1) * cell_bytes;
  for (size_t i = 0; i < snapshots; ++i, at += snapshot_bytes) {
    Snapshot s;
    s.in_dos = d[at + kSnapshotInDos];
    s.page = d[at + kSnapshotPage];
    s.screen = ScreenOf(cells_at(at + kSnapshotHeader, snapshot_bytes - kSnapshotHeader), c.mode,
                        c.rows, Columns(c), d[at + kSnapshotCursorCol], d[at + kSnapshotCursorRow],
                        d[at + kSnapshotCursorStart], d[at + kSnapshotCursorEnd]);
    r.snapshots.push_back(std::move(s));
  }
  return r;
}

// The host's page 0 as it stands when the hot key comes, and its cursor.
sim::Screen HostScreen(const PopUpCase& c) {
  std::vector<uint8_t> cells = VariedCells(c.rows, Columns(c), 0);
  int col = c.page == 1 ? kPage0Col : kCursorCol;
  const int row = c.page == 1 ? kPage0Row : kCursorRow;
  if (c.wait == kWaitBufferedInput) Echo(cells, col, row, c.before);
  return ScreenOf(std::move(cells), c.mode, c.rows, Columns(c), col, row, c.cursor_start,
                  c.cursor_end);
}

// `calc /QX` in pcsim over the host's screen, a snapshot before each key.
struct Native {
  std::vector<std::string> args;
  sim::Outcome outcome;
};

Native RunNative(const PopUpCase& c, const fs::path& folder) {
  const sim::Screen host = HostScreen(c);
  const fs::path screen_file = folder / (std::string(c.label) + ".screen");
  WriteBytes(screen_file, host.cells);
  std::string keys;
  for (uint16_t k : Words(c.calc)) {
    keys += "{Snap}";
    if (k == kCtrlBreak) {
      keys += "{Ctrl-Break}";
    } else {
      keys += "{Key:";
      keys += Hex4(k);
      keys += "}";
    }
  }
  char mode[8];
  std::snprintf(mode, sizeof mode, "%Xh", c.mode);
  Native native;
  native.args = {"--mouse",
                 "--screen",
                 screen_file.string(),
                 "--mode",
                 mode,
                 "--rows",
                 std::to_string(c.rows),
                 "--cursor",
                 std::to_string(host.cursor_col + 1) + "," + std::to_string(host.cursor_row + 1),
                 "--cursor-shape",
                 std::to_string(c.cursor_start) + "," + std::to_string(c.cursor_end),
                 "--keys",
                 keys,
                 "calc",
                 "/QX"};
  const apps::PcsimParse parse = apps::ParsePcsimOptions(native.args);
  EXPECT_TRUE(parse.ok) << parse.error;
  sim::Scenario scenario = parse.options.scenario;
  const apps::Program* program = apps::FindProgram("calc");
  scenario.machine.program_path = std::string(program->default_path);
  native.outcome = sim::RunScenario(program->main, scenario);
  return native;
}

std::string CommandLine(const std::vector<std::string>& args) {
  std::string line = "build/pcsim";
  for (const std::string& a : args) line += " '" + a + "'";
  return line;
}

// --- The one DOSBox run ---------------------------------------------------------

// A command of the batch file with its output and its exit code kept as
// STEM.TXT and STEM.ERR: a line for each level IF ERRORLEVEL finds
// reached, the exit code on the last. (DOSBox's shell opens a line's
// redirection before it looks at the IF: only appending keeps what came.)
std::string Step(const std::string& command, const std::string& stem) {
  std::string text = command + " > " + stem + ".TXT\r\n" + "echo 0> " + stem + ".ERR\r\n";
  for (int level = 1; level <= 9; ++level) {
    text += "if errorlevel " + std::to_string(level) + " echo " + std::to_string(level) + ">> " +
            stem + ".ERR\r\n";
  }
  return text;
}

class DosboxQpop : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = dosbox_batch::NewFolder("dosbox-qpop");
    if (folder_.empty()) return;
    for (const char* exe : {"QPOP.COM", "POPHOST.COM"}) {
      fs::copy_file(testlib::DosPath(exe), folder_ / exe);
    }
    std::string batch = "@echo off\r\n";
    batch += "POPHOST VECTORS V0.BIN\r\nPOPHOST MEMORY M0.BIN\r\n";
    batch += Step("QPOP /?", "HELP") + Step("QPOP /U", "NOTRES") + Step("QPOP /X", "BADOPT") +
             Step("QPOP /K:Alt+Enter", "BADKEY") + Step("QPOP /U /K:Alt+Q", "UWITHK") +
             Step("QPOP", "INSTALL") + Step("QPOP /k:ctrl+f12", "AGAIN");
    batch += "POPHOST VECTORS V1.BIN\r\nPOPHOST MEMORY M1.BIN\r\n";
    int n = 0;
    const auto scenarios = [&](uint16_t hot_key) {
      for (const PopUpCase& c : kCases) {
        if (c.hot_key != hot_key) continue;
        std::string stem = "S";
        stem += std::to_string(++n);
        stems_[c.label] = stem;
        WriteBytes(folder_ / (stem + ".PHS"), ScenarioFile(c));
        batch += "POPHOST " + stem + ".PHS " + stem + ".PHR\r\n";
      }
    };
    scenarios(kHotKey);
    batch += Step("POPHOST HOOK16 QPOP.COM /U", "HOOKED") + Step("QPOP /U", "REMOVE");
    batch += "POPHOST VECTORS V2.BIN\r\nPOPHOST MEMORY M2.BIN\r\n";
    batch += Step("QPOP /K:Ctrl+F12", "OTHER");
    scenarios(kOtherHotKey);
    batch += Step("QPOP /U", "REMOVE2") + "exit\r\n";
    WriteBytes(folder_ / "QPOP.BAT", std::vector<uint8_t>(batch.begin(), batch.end()));
    dosbox_status_ = dosbox_batch::RunBatch(folder_, "QPOP.BAT", 120);
  }

  static void TearDownTestSuite() {
    if (!folder_.empty() && !testing::UnitTest::GetInstance()->Failed()) fs::remove_all(folder_);
  }

  void SetUp() override {
    ASSERT_FALSE(folder_.empty()) << "no folder for the run";
    ASSERT_EQ(dosbox_status_, 0) << "DOSBox did not run the batch file to its end";
  }

  static std::string Output(const std::string& stem) { return ReadText(folder_ / (stem + ".TXT")); }
  static int ExitCode(const std::string& stem) {
    std::string text = ReadText(folder_ / (stem + ".ERR"));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    const size_t last = text.find_last_of('\n');
    return text.empty() ? -1 : std::atoi(text.c_str() + (last == std::string::npos ? 0 : last + 1));
  }
  // The bytes the installed copy keeps, as its message tells them.
  static uint32_t ResidentBytes() {
    const std::string said = Output("INSTALL");
    const size_t keeps = said.find("keeps ");
    return keeps == std::string::npos ? 0
                                      : static_cast<uint32_t>(std::atol(said.c_str() + keeps + 6));
  }

  static fs::path folder_;
  static std::map<std::string, std::string> stems_;
  static int dosbox_status_;
};

fs::path DosboxQpop::folder_;
std::map<std::string, std::string> DosboxQpop::stems_;
int DosboxQpop::dosbox_status_ = -1;

TEST_F(DosboxQpop, TheCommandLineIsAnsweredWithTheDocumentedTextsAndExitCodes) {
  const uint32_t bytes = ResidentBytes();
  ASSERT_GT(bytes, 0u) << Output("INSTALL");
  const std::string size = std::to_string(bytes);
  const struct {
    const char* stem;
    int exit_code;
    std::string text;
  } steps[] = {
      {"NOTRES", 2, "QPOP is not resident.\r\n"},
      {"BADOPT", 4, "QPOP: unknown option /X; QPOP /? tells the options.\r\n"},
      {"BADKEY", 4, "QPOP: /K:Alt+Enter names no hot key; QPOP /? tells which keys can be.\r\n"},
      {"UWITHK", 4, "QPOP: /U removes QPOP and takes no hot key.\r\n"},
      {"INSTALL", 0,
       "QPOP is resident: Alt+/ brings the calculator up. It keeps " + size +
           " bytes of memory; QPOP /U removes it.\r\n"},
      {"AGAIN", 1, "QPOP is already resident (its hot key is Alt+/); QPOP /U removes it.\r\n"},
      {"HOOKED", 3,
       "QPOP cannot be removed: another program has taken over interrupt 16h since. Remove "
       "that program first.\r\n"},
      {"REMOVE", 0, "QPOP is removed: its " + size + " bytes of memory are free again.\r\n"},
      {"OTHER", 0,
       "QPOP is resident: Ctrl+F12 brings the calculator up. It keeps " + size +
           " bytes of memory; QPOP /U removes it.\r\n"},
      {"REMOVE2", 0, "QPOP is removed: its " + size + " bytes of memory are free again.\r\n"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(Output(step.stem), step.text) << step.stem;
    EXPECT_EQ(ExitCode(step.stem), step.exit_code) << step.stem;
  }
  // The help tells the options, the size and every exit code.
  const std::string help = Output("HELP");
  EXPECT_EQ(ExitCode("HELP"), 0);
  for (const std::string& part :
       {std::string("QPOP /K:key"), std::string("QPOP /U"), std::string("QPOP /?"),
        "QPOP keeps " + size + " bytes",
        std::string("0 done, 1 already resident, 2 not resident, 3 cannot be")}) {
    EXPECT_NE(help.find(part), std::string::npos) << part << " in:\n" << help;
  }
}

// DOS's memory blocks: segment, owner and paragraphs.
struct Block {
  uint16_t segment = 0;
  uint16_t owner = 0;
  uint16_t paragraphs = 0;
  bool operator==(const Block&) const = default;
};

// The blocks as POPHOST found them, but its own (its PSP comes first).
std::vector<Block> Blocks(const fs::path& path) {
  const std::vector<uint8_t> d = ReadBytes(path);
  std::vector<Block> blocks;
  if (d.size() < 2) return blocks;
  const uint16_t prober = WordAt(d, 0);
  for (size_t at = 2; at + 7 <= d.size(); at += 7) {
    const Block b{WordAt(d, at), WordAt(d, at + 2), WordAt(d, at + 4)};
    if (b.owner != prober) blocks.push_back(b);
  }
  return blocks;
}

TEST_F(DosboxQpop, ItKeepsTheMemoryItSaysAndGivesItAllBack) {
  const std::vector<Block> before = Blocks(folder_ / "M0.BIN");
  const std::vector<Block> resident = Blocks(folder_ / "M1.BIN");
  ASSERT_FALSE(before.empty());
  // QPOP's own block: its PSP is the block's first paragraph and owns it.
  // Its environment is freed, so it owns nothing else.
  std::vector<Block> own;
  for (const Block& b : resident) {
    if (b.owner == b.segment + 1 && std::find(before.begin(), before.end(), b) == before.end()) {
      own.push_back(b);
    }
  }
  ASSERT_EQ(own.size(), 1u) << "blocks of a program that was not there before";
  EXPECT_EQ(uint32_t{own[0].paragraphs} * 16, ResidentBytes());
  for (const Block& b : resident) EXPECT_TRUE(b.owner != own[0].owner || b == own[0]);
  EXPECT_EQ(Blocks(folder_ / "M2.BIN"), before) << "DOS's memory after QPOP /U";
}

TEST_F(DosboxQpop, ItTakesFiveVectorsAndRemovedPutsEveryVectorBack) {
  const std::vector<uint8_t> before = ReadBytes(folder_ / "V0.BIN");
  const std::vector<uint8_t> resident = ReadBytes(folder_ / "V1.BIN");
  ASSERT_EQ(before.size(), 1024u);
  ASSERT_EQ(resident.size(), 1024u);
  std::vector<int> taken;
  for (int v = 0; v < 256; ++v) {
    if (!std::equal(before.begin() + 4 * v, before.begin() + 4 * v + 4, resident.begin() + 4 * v)) {
      taken.push_back(v);
    }
  }
  EXPECT_EQ(taken, (std::vector<int>{0x08, 0x09, 0x16, 0x28, 0x2F}));
  EXPECT_EQ(ReadBytes(folder_ / "V2.BIN"), before) << "the vectors after QPOP /U";
}

class DosboxPopUp : public DosboxQpop, public testing::WithParamInterface<PopUpCase> {};

TEST_P(DosboxPopUp, TheCalculatorIsPcsimsOverTheHostAndTheHostGetsAllBack) {
  const PopUpCase& c = GetParam();
  const std::optional<PopHostResult> got = ReadResult(folder_ / (stems_[c.label] + ".PHR"), c);
  ASSERT_TRUE(got.has_value()) << "no result from POPHOST for " << c.label;
  ASSERT_EQ(got->status, kRan);
  const std::vector<uint16_t> before = Words(c.before);
  const std::vector<uint16_t> calc = Words(c.calc);
  const std::vector<uint16_t> after = Words(c.after);
  ASSERT_EQ(got->snapshots.size(), before.size() + 1 + calc.size() + after.size())
      << "a key asked for that was not typed, or typed and not asked for";
  const size_t hot = before.size();
  // Its PSP, DTA, the vectors the calculator's run time takes and its
  // registers across each key read: as before.
  EXPECT_EQ(got->state_faults & kPspChanged, 0) << "the host's PSP";
  EXPECT_EQ(got->state_faults & kDtaChanged, 0) << "the host's DTA";
  EXPECT_EQ(got->state_faults & kVectorsChanged, 0) << "interrupt 00h, 1Bh, 23h or 24h";
  EXPECT_EQ(got->state_faults & kRegistersChanged, 0) << "the host's registers across a key read";
  if (c.busy_ticks != 0) {
    EXPECT_GT(got->busy_passes, 0);
    EXPECT_EQ(got->busy_faults, 0)
        << "the host's sums that came out wrong, of " << got->busy_passes;
  }

  if (c.point == kNoPopUp) {
    // One beep, nothing else: the screen as painted, the keys the host's.
    EXPECT_EQ(got->beeps, 1);
    EXPECT_EQ(got->beep_us, kBeepUs);
    EXPECT_EQ(got->keys, after);
    if (IsText(c)) {
      testlib::ExpectSameScreen(HostScreen(c), got->screen, "the host's screen after the beep");
    } else {
      EXPECT_EQ(got->picture_faults, 0) << "bytes of the graphics screen changed";
    }
    return;
  }

  const sim::Screen host = HostScreen(c);
  const Native native = RunNative(c, folder_);
  SCOPED_TRACE("native: " + CommandLine(native.args));
  ASSERT_EQ(native.outcome.snapshots.size(), calc.size());
  testlib::ExpectSameScreen(host, got->snapshots[hot].screen, "the host's screen at the hot key");
  for (size_t i = 0; i < calc.size(); ++i) {
    const Snapshot& up = got->snapshots[hot + 1 + i];
    const std::string what = "the calculator before its key " + std::to_string(i + 1);
    testlib::ExpectSameScreen(native.outcome.snapshots[i], up.screen, what);
    EXPECT_EQ(up.page, 0) << what;
    EXPECT_EQ(up.in_dos, c.point == kAtDosIdle ? 1 : 0) << what << ": DOS's InDOS flag";
  }
  EXPECT_EQ(got->last_point, c.point) << "where QPOP popped up";
  EXPECT_EQ(got->last_exit, native.outcome.result.exit_code);
  EXPECT_EQ(got->beeps, static_cast<int>(native.outcome.tones.size()))
      << "tones while the calculator was up: its own, and no beep of QPOP's";

  // After Esc (or Ctrl-Break): the host's screen, cursor and page exactly.
  const Snapshot& back = got->snapshots[hot + 1 + calc.size()];
  testlib::ExpectSameScreen(host, back.screen, "the host's screen after the calculator");
  EXPECT_EQ(back.page, c.page);
  if (native.outcome.result.exit_code == 0) {
    testlib::ExpectSameScreen(native.outcome.screen, back.screen, "pcsim's screen after Esc");
  }
  if (c.wait == kWaitBufferedInput) {
    // The line DOS was reading goes on where it was.
    std::string typed;
    for (uint16_t k : before) typed += static_cast<char>(k & 0xFF);
    for (uint16_t k : after) typed += static_cast<char>(k & 0xFF);
    typed.pop_back();  // the Enter that ends the line
    EXPECT_EQ(got->line, typed);
    sim::Screen done = HostScreen(c);
    int col = done.cursor_col;
    Echo(done.cells, col, done.cursor_row, typed.substr(before.size()));
    done.cursor_col = 0;  // the Enter's carriage return
    testlib::ExpectSameScreen(done, got->screen, "the host's screen when its line is read");
  } else {
    std::vector<uint16_t> own = before;
    own.insert(own.end(), after.begin(), after.end());
    EXPECT_EQ(got->keys, own) << "the host's keys";
    if (c.page == 0) testlib::ExpectSameScreen(host, got->screen, "the host's screen at its end");
  }
  if (c.page == 1) {
    EXPECT_EQ(got->page, 1);
    EXPECT_EQ(got->screen.cells, host.cells) << "page 0 after the calculator";
    EXPECT_EQ(got->page1_cells, VariedCells(c.rows, Columns(c), 101)) << "the page shown";
    EXPECT_EQ(got->screen.cursor_col, kCursorCol);
    EXPECT_EQ(got->screen.cursor_row, kCursorRow);
    EXPECT_EQ(got->page0_col, kPage0Col);
    EXPECT_EQ(got->page0_row, kPage0Row);
  }
  EXPECT_LE(got->stack_used, got->stack_bytes) << "the pop-up's stack overflowed";
  std::printf("%s: %u of the pop-up's %u bytes of stack used\n", c.label, got->stack_used,
              got->stack_bytes);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DosboxPopUp, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PopUpCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace

int main(int argc, char** argv) {
  return dosbox_batch::RunTestsIfDosboxIsThere(argc, argv, "dosbox_qpop_test");
}
