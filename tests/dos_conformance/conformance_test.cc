// Each scenario runs twice: the program built for the host, and the same
// program built as a DOS executable whose real code runs on the emulated CPU
// over the same simulated PC. Whatever the PC saw must be the same.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "calc/calc_main.h"
#include "emu/com_runner.h"
#include "emu/com_scenario.h"
#include "orderform/orderform_main.h"
#include "pc/machine/clocks.h"
#include "pc/psp.h"
#include "sim/scenario.h"
#include "testing/calc_keys.h"
#include "testing/probe_program.h"
#include "testing/same_outcome.h"
#include "testing/screens.h"

namespace {

using testlib::DosPath;
using testlib::ExpectSameOutcome;

struct Case {
  const char* label;
  sim::ProgramMain program;
  const char* executable;  // in the dos build's folder
  const char* tail;
  const char* keys;
  sim::PrinterMode printer = sim::PrinterMode::kReady;
  size_t printer_fail_after = 0;
  size_t heap_bytes = 65536;
  int expected_exit = 0;  // -1: the run ends waiting for a key
  uint8_t video_mode = 3;
  int rows = 25;
  bool mouse = false;
  uint16_t cursor_shape = 0;  // start and end lines at start; 0: the adapter's own
};

// A long calculator session: keys of the key loop and its prompts, picked
// at random with a fixed seed, then Esc. A prompt is left by its Esc at once;
// the closing Enter leaves the reposition mode (and is = in the key loop).
std::string RandomCalcSession() {
  std::vector<std::string_view> keys(testlib::kCalcKeys.begin(), testlib::kCalcKeys.end());
  keys.insert(keys.end(), {"{Mouse:Left}", "{Mouse:RightButton}", "{Snap}"});
  std::mt19937 random(19891207);
  std::uniform_int_distribution<size_t> pick(0, keys.size() - 1);
  std::string session;
  for (int i = 0; i < 300; ++i) {
    const std::string_view key = keys[pick(random)];
    session += key;
    if (testlib::OpensMemoryPrompt(key) || testlib::OpensDecimalsPrompt(key)) session += "{Esc}";
  }
  return session + "{Enter}{Esc}{Esc}";
}

const std::string kRandomCalcKeys = RandomCalcSession();

const Case kCases[] = {
    {"probe_start_and_end", &probe::Main, "PROBE.COM", "", ""},
    {"probe_text_window", &probe::Main, "PROBE.COM", "text", "", {}, 0, 65536, 3},
    {"probe_keys", &probe::Main, "PROBE.COM", "keys", "{Wait:40}ab{F1}{Up}Z{Esc}", {}, 0, 65536, 7},
    {"probe_keys_waiting", &probe::Main, "PROBE.COM", "keys", "x", {}, 0, 65536, -1},
    {"probe_ctrl_break", &probe::Main, "PROBE.COM", "keys", "q{Ctrl-Break}r", {}, 0, 65536, 255},
    {"probe_sound", &probe::Main, "PROBE.COM", "sound", ""},
    {"probe_print", &probe::Main, "PROBE.COM", "print", ""},
    {"probe_print_paper_out", &probe::Main, "PROBE.COM", "print", "", sim::PrinterMode::kPaperOut,
     70, 65536, 0x9F},
    {"probe_print_offline", &probe::Main, "PROBE.COM", "print", "", sim::PrinterMode::kOffline, 0,
     65536, 0x98},
    {"probe_print_absent", &probe::Main, "PROBE.COM", "print", "", sim::PrinterMode::kAbsent, 0,
     65536, 5},
    {"probe_params", &probe::Main, "PROBE.COM", "params  one /QX  three", ""},
    {"probe_heap", &probe::Main, "PROBE.COM", "heap", "", {}, 0, 8192, 203},
    {"probe_heap_size", &probe::Main, "PROBE.COM", "free", "", {}, 0, 4992},
    {"probe_empty_heap", &probe::Main, "PROBE.COM", "heap", "", {}, 0, 0, 203},
    {"probe_video_and_run_error",
     &probe::Main,
     "PROBE.COM",
     "video",
     "{CapsLock}",
     {},
     0,
     65536,
     201},
    {"calc_without_switch", &calc::Main, "CALC.COM", "", ""},
    {"calc_other_switch", &calc::Main, "CALC.COM", "/QY", ""},
    {"calc_arithmetic", &calc::Main, "CALC.COM", "/QX",
     "12.5*4={Snap}-7/3={Snap}C999999999999999**{Snap}*={Snap}{Esc}"},
    {"calc_memory_and_decimals", &calc::Main, "CALC.COM", "/QX",
     "12+{F5}{Right}{Down}{Enter}M+D3{Snap}{Esc}"},
    {"calc_prompts", &calc::Main, "CALC.COM", "/QX",
     "999999999999999**100000000=M=M+{Snap}{Esc}{Snap}MR{Snap}{Esc}D{Snap}7{Snap}{Esc}"},
    {"calc_mouse",
     &calc::Main,
     "CALC.COM",
     "/QX",
     "D{Mouse:Up}{Mouse:LeftButton}3{Snap}{Mouse:Left}{Mouse:RightButton}{Snap}{Esc}",
     {},
     0,
     65536,
     0,
     3,
     25,
     true},
    {"calc_ctrl_break", &calc::Main, "CALC.COM", "/QX", "12{Ctrl-Break}", {}, 0, 65536, 255},
    {"calc_waiting", &calc::Main, "CALC.COM", "/QX", "1+2", {}, 0, 65536, -1},
    {"calc_monochrome", &calc::Main, "CALC.COM", "/QX", "6*7={Snap}{Esc}", {}, 0, 65536, 0, 7},
    {"calc_43_rows",
     &calc::Main,
     "CALC.COM",
     "/QX",
     "{F5}{Down}{Snap}{Enter}{Snap}{Esc}",
     {},
     0,
     65536,
     0,
     3,
     43},
    {"calc_graphics_mode", &calc::Main, "CALC.COM", "/QX", "{Snap}{Esc}", {}, 0, 65536, 0, 0x13},
    {"calc_hidden_host_cursor",
     &calc::Main,
     "CALC.COM",
     "/QX",
     "{Snap}{Esc}",
     {},
     0,
     65536,
     0,
     3,
     25,
     false,
     0x2007},
    {"calc_40_columns", &calc::Main, "CALC.COM", "/QX", "5+2={Snap}{Esc}", {}, 0, 65536, 0, 1},
    {"calc_random_session",
     &calc::Main,
     "CALC.COM",
     "/QX",
     kRandomCalcKeys.c_str(),
     {},
     0,
     65536,
     0,
     3,
     25,
     true},
    {"orderform_print", &orderform::Main, "ORDERFRM.COM", "", "{Snap} "},
    {"orderform_paper_out", &orderform::Main, "ORDERFRM.COM", "", " ", sim::PrinterMode::kPaperOut,
     300, 65536, 0x9F},
    {"orderform_offline", &orderform::Main, "ORDERFRM.COM", "", " ", sim::PrinterMode::kOffline, 0,
     65536, 0x98},
    {"orderform_fault", &orderform::Main, "ORDERFRM.COM", "", " ", sim::PrinterMode::kFault, 1000,
     65536, 0xA0},
    {"orderform_failure", &orderform::Main, "ORDERFRM.COM", "", " ",
     sim::PrinterMode::kGeneralFailure, 10, 65536, 0xA2},
    {"orderform_absent", &orderform::Main, "ORDERFRM.COM", "", " ", sim::PrinterMode::kAbsent, 0,
     65536, 5},
    {"orderform_ctrl_break", &orderform::Main, "ORDERFRM.COM", "", "{Ctrl-Break}"},
    {"orderform_waiting", &orderform::Main, "ORDERFRM.COM", "", "", {}, 0, 65536, -1},
    {"orderform_monochrome", &orderform::Main, "ORDERFRM.COM", "", "{Snap}x", {}, 0, 65536, 0, 7},
    {"orderform_40_columns", &orderform::Main, "ORDERFRM.COM", "", "{Snap}x", {}, 0, 65536, 0, 0},
};

// Test names say enough; the default would print the bytes of the case.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.label;
}

sim::Scenario ScenarioOf(const Case& c) {
  sim::Scenario s;
  s.machine.command_tail = sim::CommandTail(c.tail);
  s.machine.program_path = std::string("C:\\QUILLA\\") + c.executable;
  s.keys = sim::Keys(c.keys);
  s.printer = c.printer;
  s.printer_fail_after = c.printer_fail_after;
  s.heap_bytes = c.heap_bytes;
  // A host screen to start from, so that saved and restored cells show.
  s.machine.screen = testlib::VariedHostScreen(c.rows);
  s.machine.cursor_col = 12;
  s.machine.cursor_row = 7;
  s.machine.video_mode = c.video_mode;
  s.machine.rows = c.rows;
  s.machine.mouse_installed = c.mouse;
  if (c.cursor_shape != 0) {
    s.machine.cursor_start = static_cast<uint8_t>(c.cursor_shape >> 8);
    s.machine.cursor_end = static_cast<uint8_t>(c.cursor_shape);
    s.machine.cursor_shape_given = true;
  }
  return s;
}

class Conformance : public testing::TestWithParam<Case> {};

TEST_P(Conformance, DosExecutableDoesWhatTheNativeProgramDoes) {
  const Case& c = GetParam();
  const auto image = emu::ReadImage(DosPath(c.executable));
  ASSERT_TRUE(image.ok) << image.error;
  const sim::Scenario scenario = ScenarioOf(c);

  const sim::Outcome native = sim::RunScenario(c.program, scenario);
  const sim::Outcome dos = emu::RunComScenario(image.bytes, scenario);

  // The scenario did what it is there for.
  if (c.expected_exit < 0) {
    EXPECT_TRUE(native.waiting());
  } else {
    EXPECT_TRUE(native.exited());
    EXPECT_EQ(native.result.exit_code, c.expected_exit);
  }
  // And the DOS executable did the same.
  ExpectSameOutcome(native, dos);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Conformance, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.label);
                         });

// The vector `v` as a far address, segment high.
uint32_t Vector(pc::machine::Machine& machine, uint8_t v) {
  return machine.ReadWord(pc::FarAddr{0, static_cast<uint16_t>(v * 4)}) |
         (static_cast<uint32_t>(machine.ReadWord(pc::FarAddr{0, static_cast<uint16_t>(v * 4 + 2)}))
          << 16);
}

TEST(DosExecutable, PutsTheVectorsItTookBackBeforeItEnds) {
  const auto image = emu::ReadImage(DosPath("PROBE.COM"));
  ASSERT_TRUE(image.ok) << image.error;
  for (const char* tail : {"", "keys"}) {
    sim::Scenario s;
    s.machine.command_tail = sim::CommandTail(tail);
    s.keys = sim::Keys("{Ctrl-Break}");
    sim::ScriptedRun run(s);
    pc::machine::Machine& machine = run.machine();
    const uint32_t before[] = {Vector(machine, 0x00), Vector(machine, 0x1B), Vector(machine, 0x23),
                               Vector(machine, 0x24)};
    emu::ComRunner runner(machine, image.bytes);
    const pc::machine::RunResult result = machine.Run([&](pc::Bus&) { runner.Run(); });
    EXPECT_EQ(result.end, pc::machine::RunEnd::kExited) << tail;
    EXPECT_EQ(Vector(machine, 0x00), before[0]) << tail;
    EXPECT_EQ(Vector(machine, 0x1B), before[1]) << tail;
    EXPECT_EQ(Vector(machine, 0x23), before[2]) << tail;
    EXPECT_EQ(Vector(machine, 0x24), before[3]) << tail;
  }
}

// DOS function AH with BX (and ES) on the machine, as a program calls it.
pc::Regs Dos(pc::machine::Machine& machine, uint16_t ax, uint16_t bx, uint16_t es = 0) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.es = es;
  machine.Int(0x21, r);
  return r;
}

constexpr uint16_t kPsp = pc::machine::Machine::kPspSegment;

// A small machine: the PSP's top-of-memory word tells where memory ends,
// the program's block cannot grow past it, and function 48h hands out only
// what lies between the block and that end.
TEST(DosExecutable, ASmallMachineHasOnlyItsOwnMemory) {
  sim::Scenario s;
  s.machine.memory_end = kPsp + 0x800;
  sim::ScriptedRun run(s);
  EXPECT_EQ(run.machine().ReadWord(pc::FarAddr{kPsp, pc::psp::kMemoryTop}), kPsp + 0x800);
  pc::Regs r = Dos(run.machine(), 0x4A00, 0x1000, kPsp);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.bx, 0x800);
  EXPECT_FALSE(Dos(run.machine(), 0x4A00, 0x7F0, kPsp).carry());
  r = Dos(run.machine(), 0x4800, 0x11);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.bx, 0x10);
  r = Dos(run.machine(), 0x4800, 0x10);
  ASSERT_FALSE(r.carry());
  EXPECT_EQ(r.ax, kPsp + 0x7F0);
}

// A .COM program owns memory from its PSP on and keeps 64 KiB of it with
// function 4Ah; what DOS hands out afterwards must lie above that.
TEST(DosExecutable, MemoryFromDosLiesAboveTheProgramsOwnBlock) {
  sim::Scenario s;
  sim::ScriptedRun run(s);
  EXPECT_FALSE(Dos(run.machine(), 0x4A00, 0x1000, kPsp).carry());
  pc::Regs r = Dos(run.machine(), 0x4800, 8);
  ASSERT_FALSE(r.carry());
  EXPECT_GE(r.ax, kPsp + 0x1000);
  // With a block handed out above it, the program's block cannot grow over it.
  r = Dos(run.machine(), 0x4A00, 0x2000, kPsp);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.bx, 0x1000);
  // Only the program's block can be resized.
  EXPECT_TRUE(Dos(run.machine(), 0x4A00, 1, 0x2345).carry());
}

// The heap is what DOS gives the program: the memory up to the PSP's
// top-of-memory word, less its image, stack and the room it leaves DOS, in
// whole paragraphs.
TEST(DosExecutable, TheHeapIsTheMemoryDosGivesInWholeParagraphs) {
  const auto image = emu::ReadImage(DosPath("PROBE.COM"));
  ASSERT_TRUE(image.ok) << image.error;
  struct Size {
    size_t asked;
    const char* got;  // in hex, as the probe writes it
  };
  for (const Size size :
       {Size{0, "0000"}, Size{15, "0000"}, Size{5000, "1380"}, Size{16000, "3E80"}}) {
    sim::Scenario s;
    s.machine.command_tail = sim::CommandTail("free");
    s.heap_bytes = size.asked;
    const sim::Outcome out = emu::RunComScenario(image.bytes, s);
    EXPECT_EQ(out.console, "") << size.asked;
    EXPECT_EQ(out.screen.RowText(0).substr(0, 4), size.got) << size.asked;
  }
  // Without a heap size the program keeps its whole segment.
  sim::Scenario s;
  s.machine.command_tail = sim::CommandTail("free");
  const sim::Outcome out = emu::RunComScenario(image.bytes, s);
  const unsigned long whole = std::stoul(out.screen.RowText(0).substr(0, 4), nullptr, 16);
  EXPECT_GT(whole, 16000u);
  EXPECT_EQ(whole % 16, 0u);
}

// Too little memory for even the image and the stack: the start-up says so
// and ends with 8 (DOS's "insufficient memory").
TEST(DosExecutable, TooLittleMemoryForTheProgramItselfEndsWith8) {
  const auto image = emu::ReadImage(DosPath("CALC.COM"));
  ASSERT_TRUE(image.ok) << image.error;
  const auto fixed = emu::FixedParagraphs(image.bytes);
  ASSERT_TRUE(fixed.has_value());
  for (const uint16_t paragraphs : {uint16_t{0x20}, static_cast<uint16_t>(*fixed - 1)}) {
    sim::Scenario s;
    s.machine.command_tail = sim::CommandTail("/QX");
    s.machine.memory_end = static_cast<uint16_t>(pc::machine::Machine::kPspSegment + paragraphs);
    sim::ScriptedRun run(s);
    emu::ComRunner runner(run.machine(), image.bytes);
    const sim::Outcome out = run.Finish(run.machine().Run([&](pc::Bus&) { runner.Run(); }));
    EXPECT_TRUE(out.exited()) << paragraphs;
    EXPECT_EQ(out.result.exit_code, 8) << paragraphs;
    EXPECT_EQ(out.console, "Not enough memory\r\n") << paragraphs;
  }
}

TEST(DosExecutable, ALoopWithoutInterruptsIsStoppedAsAFault) {
  const std::vector<uint8_t> image = {0xEB, 0xFE};  // JMP to itself
  sim::ScriptedRun run(sim::Scenario{});
  emu::ComRunner runner(run.machine(), image, emu::CpuLimits{.stretch_us = 300'000});
  EXPECT_THROW(run.machine().Run([&](pc::Bus&) { runner.Run(); }), emu::ProgramFault);
}

TEST(DosExecutable, AProgramThatGetsNowhereIsReportedAsAFault) {
  emu::CpuLimits limits;
  limits.stretch_us = 50'000;
  limits.services_without_progress = 1000;
  const struct {
    std::vector<uint8_t> image;
    const char* says;
  } cases[] = {
      {{0x90, 0x0F, 0xFF}, "Invalid instruction"},  // NOP, then an undefined opcode
      {{0xF4}, "halted the CPU (HLT) at 00A0:0101"},
      {{0xFB, 0xF4}, "halted the CPU (HLT) at 00A0:0102"},  // STI first: no timer wakes it
      {{0xEB, 0xFE}, "ran 50 ms without an interrupt at 00A0:0100"},  // JMP $
      // INT 10h in a loop, and OUT 61h in a loop: busy, and never waiting.
      {{0xCD, 0x10, 0xEB, 0xFC}, "made 1000 interrupts and port accesses without waiting"},
      {{0xE6, 0x61, 0xEB, 0xFC}, "made 1000 interrupts and port accesses without waiting"},
      // A far JMP through a register: unicorn's translator would abort the process.
      {{0xFF, 0xEB}, "the CPU emulator broke down on the program's code (signal 6) at 00A0:0100"},
      {{0xFF, 0xD8}, "the CPU emulator broke down on the program's code (signal 6) at 00A0:0100"},
      // 256 x87 stores in a row: a block the translator overruns (a null pointer).
      {std::vector<uint8_t>(512, 0xDD),
       "the CPU emulator broke down on the program's code (signal 11)"},
  };
  for (const auto& c : cases) {
    try {
      emu::RunComScenario(c.image, sim::Scenario{}, limits);
      ADD_FAILURE() << c.says << ": no fault";
    } catch (const emu::ProgramFault& fault) {
      EXPECT_NE(std::string(fault.what()).find(c.says), std::string::npos) << fault.what();
    }
  }
}

TEST(DosExecutable, AProgramThatWritesIntoItsOwnCodeEndsNormally) {
  // MOV CX,20; a loop of MOV [0200h],AL (the page of its own code); then
  // DOS function 4Ch. The CPU keeps a bitmap for a page of code written
  // to this often, and must free it when it closes (the sanitizer build
  // checks).
  const std::vector<uint8_t> image = {0xB9, 0x14, 0x00, 0xA2, 0x00, 0x02, 0xE2,
                                      0xFB, 0xB8, 0x07, 0x4C, 0xCD, 0x21};
  const sim::Outcome outcome = emu::RunComScenario(image, sim::Scenario{});
  EXPECT_TRUE(outcome.exited());
  EXPECT_EQ(outcome.result.exit_code, 7);
}

TEST(DosExecutable, ReadingAnImageStopsAtTheLimitOfAComFile) {
  const emu::Image directory = emu::ReadImage("/");
  EXPECT_FALSE(directory.ok);
  EXPECT_EQ(directory.error, "/ is a directory");
  const emu::Image endless = emu::ReadImage("/dev/zero");
  EXPECT_FALSE(endless.ok);
  EXPECT_EQ(endless.error, "/dev/zero: more than the 65280 bytes a .COM program may have");
  const emu::Image calc = emu::ReadImage(DosPath("CALC.COM"));
  EXPECT_TRUE(calc.ok) << calc.error;
}

}  // namespace
