/*
 * Tests the DOS services by two routes, registers through Int 21h and the dos:: functions, which
 * take the machine as their bus. Boot builds a new machine from config_, so settings go in before
 * it and hooks and strings after it. Names and data are put in memory and passed as far pointers.
 * The last tests go through Run, because a call that ends the program must not come back to the
 * code that made it.
 */
#include "pc/dos.h"

#include <string>

#include "machine_fixture.h"
#include "pc/psp.h"

namespace pc::machine {
namespace {

// Linear address 20000h. A test puts a device name here for the create, then reuses the same bytes
// as the data to write.
constexpr FarAddr kScratch{0x2000, 0x0000};

TEST_F(MachineTest, TheProgramSegmentPrefixHoldsTheTailAndThePath) {
  config_.command_tail = sim::CommandTail("/QX extra");
  config_.program_path = "C:\\QUILLA\\CALC.EXE";
  Boot();
  const uint16_t psp = Call(0x21, 0x6200).bx;
  // The count is 10, a leading space and the nine characters of "/QX extra". The carriage return
  // is not counted and lands at 81h + 10 = 8Bh.
  EXPECT_EQ(machine_->ReadByte(FarAddr{psp, 0x80}), 10);
  EXPECT_EQ(machine_->ReadByte(FarAddr{psp, 0x81}), ' ');
  EXPECT_EQ(machine_->ReadByte(FarAddr{psp, 0x82}), '/');
  EXPECT_EQ(machine_->ReadByte(FarAddr{psp, 0x8B}), 0x0D);
  const uint16_t env = machine_->ReadWord(FarAddr{psp, 0x2C});
  std::string strings;
  for (uint16_t i = 0; i < 64; ++i)
    strings.push_back(static_cast<char>(machine_->ReadByte(FarAddr{env, i})));
  // The path follows the environment strings: one zero ends the last string, a second ends the
  // list, then come the word 1 and the path with its own zero. The length is 4 + 18 + 1 = 23 and
  // has to be given, since a string made from the bare literal would stop at the first zero.
  EXPECT_NE(strings.find(std::string("\0\0\1\0C:\\QUILLA\\CALC.EXE\0", 23)), std::string::npos);
}

// The longest tail a command line gives, and one short of it: the CR after
// the tail is still inside the prefix (80h count, tail, CR up to FFh).
TEST_F(MachineTest, TheLongestTailsKeepTheirCarriageReturn) {
  for (const size_t length : {psp::kTypedTailMax - 1, psp::kTypedTailMax}) {
    // The tail gets a space in front, so length - 1 letters make a tail of length bytes.
    config_.command_tail = sim::CommandTail(std::string(length - 1, 'x'));
    Boot();
    const uint16_t psp = Call(0x21, 0x6200).bx;
    EXPECT_EQ(machine_->ReadByte(FarAddr{psp, psp::kTailLength}), length);
    EXPECT_EQ(machine_->ReadByte(FarAddr{psp, static_cast<uint16_t>(psp::kTail + length)}), 0x0D)
        << length;
  }
}

TEST_F(MachineTest, DateAndTimeRunOnFromTheStartAcrossMidnight) {
  Boot();  // 2026-12-31 23:59:58
  Regs r = Call(0x21, 0x2C00);
  EXPECT_EQ(r.ch(), 23);
  EXPECT_EQ(r.cl(), 59);
  EXPECT_EQ(r.dh(), 58);
  r = Call(0x21, 0x2A00);
  EXPECT_EQ(r.cx, 2026);
  EXPECT_EQ(r.dh(), 12);
  EXPECT_EQ(r.dl(), 31);
  EXPECT_EQ(r.al(), 4);                   // a Thursday
  // CX:DX holds microseconds: 001E8480h is 2,000,000, which takes 23:59:58 exactly to midnight.
  Call(0x15, 0x8600, 0, 0x001E, 0x8480);  // two seconds
  r = Call(0x21, 0x2C00);
  EXPECT_EQ(r.ch(), 0);
  EXPECT_EQ(r.cl(), 0);
  EXPECT_EQ(r.dh(), 0);
  r = Call(0x21, 0x2A00);
  EXPECT_EQ(r.cx, 2027);
  EXPECT_EQ(r.dh(), 1);
  EXPECT_EQ(r.dl(), 1);
}

TEST_F(MachineTest, TheCreateOfADeviceOpensItAndNamesWithoutOneFail) {
  struct Case {
    const char* name;
    bool opens;
    uint16_t error;
  };
  // The base name alone decides: letter case, a trailing colon, a directory and an extension do
  // not stop a device from opening.
  for (const Case c : {Case{"LPT1", true, 0}, Case{"lpt1:", true, 0}, Case{"PRN", true, 0},
                       Case{"C:\\DEV\\LPT1.TXT", true, 0}, Case{"NUL", true, 0},
                       Case{"REPORT.TXT", false, dos::kPathNotFound}}) {
    Boot();
    PutString(kScratch, c.name);
    const dos::Result result = dos::Create(*machine_, kScratch, 0);
    EXPECT_EQ(result.ok, c.opens) << c.name;
    if (c.opens) {
      // Handles 0 to 4 are the standard ones a DOS program starts with, so a new handle is 5 or
      // more.
      EXPECT_GE(result.value, 5) << c.name;
    } else {
      // On failure value carries the DOS error code in place of the handle.
      EXPECT_EQ(result.value, c.error) << c.name;
    }
  }
}

TEST_F(MachineTest, AnAbsentPrinterFailsTheCreate) {
  Boot("", sim::PrinterMode::kAbsent);
  PutString(kScratch, "LPT1");
  const dos::Result result = dos::Create(*machine_, kScratch, 0);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.value, sim::ScriptedPrinter::kAbsentError);
}

TEST_F(MachineTest, DeviceInformationAndRawMode) {
  Boot();
  PutString(kScratch, "LPT1");
  const uint16_t handle = dos::Create(*machine_, kScratch, 0).value;
  dos::Result info = dos::GetDeviceInfo(*machine_, handle);
  ASSERT_TRUE(info.ok);
  EXPECT_EQ(info.value & dos::kInfoIsDevice, dos::kInfoIsDevice);
  EXPECT_EQ(info.value & dos::kInfoRawMode, 0);
  // The set call refuses a word whose high byte is not 0, so the word read above is cut to its low
  // byte before it goes back.
  EXPECT_TRUE(dos::SetDeviceInfo(*machine_, handle, (info.value | dos::kInfoRawMode) & 0xFF).ok);
  EXPECT_TRUE(machine_->raw_mode(handle));
  // A high byte other than 0 is refused.
  EXPECT_FALSE(dos::SetDeviceInfo(*machine_, handle, 0x0120).ok);
  EXPECT_FALSE(dos::GetDeviceInfo(*machine_, 19).ok);
}

TEST_F(MachineTest, PrinterWritesReachTheDevice) {
  Boot();
  PutString(kScratch, "LPT1");
  const uint16_t handle = dos::Create(*machine_, kScratch, 0).value;
  PutString(kScratch, "AB\r\n");
  const dos::Result result = dos::Write(*machine_, handle, kScratch, 4);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.value, 4);
  EXPECT_EQ(printer().received(), (std::vector<uint8_t>{'A', 'B', '\r', '\n'}));
}

// An Int 24h handler that keeps what DOS passes, the error code in DI and the flags in AH, and
// answers in AL: 3 fails the call, 0 ignores the error. The code starts at FFFFh, which no case
// expects, so a handler that was not called shows up.
struct CriticalAnswer final : InterruptHandler {
  uint8_t answer = 3;
  uint16_t code = 0xFFFF;
  uint8_t flags = 0;
  void OnInterrupt(Regs& r) override {
    code = r.di;
    flags = r.ah();
    r.set_al(answer);
  }
};

TEST_F(MachineTest, APrinterFaultGoesThroughTheCriticalErrorHandler) {
  struct Case {
    sim::PrinterMode mode;
    uint16_t code;
  };
  for (const Case c :
       {Case{sim::PrinterMode::kOffline, 0x02}, Case{sim::PrinterMode::kPaperOut, 0x09},
        Case{sim::PrinterMode::kFault, 0x0A}, Case{sim::PrinterMode::kGeneralFailure, 0x0C}}) {
    Boot("", c.mode, 3);
    CriticalAnswer handler;
    // Boot has just replaced the machine, so the vector has to be hooked again for each case.
    machine_->HookVector(0x24, &handler);
    PutString(kScratch, "LPT1");
    const uint16_t handle = dos::Create(*machine_, kScratch, 0).value;
    PutString(kScratch, "ABCDE");
    const dos::Result result = dos::Write(*machine_, handle, kScratch, 5);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.value, dos::kFailOnCriticalError);
    EXPECT_EQ(handler.code, c.code);
    EXPECT_EQ(handler.flags & 0x81, 0x81);  // a write, on a character device
    // The printer takes three of the five bytes before the fault. They stay printed although the
    // write as a whole fails.
    EXPECT_EQ(printer().received().size(), 3u);
  }
}

TEST_F(MachineTest, IgnoringACriticalErrorReportsSuccess) {
  Boot("", sim::PrinterMode::kPaperOut, 0);
  CriticalAnswer handler;
  handler.answer = 0;
  machine_->HookVector(0x24, &handler);
  PutString(kScratch, "LPT1");
  const uint16_t handle = dos::Create(*machine_, kScratch, 0).value;
  const dos::Result result = dos::Write(*machine_, handle, kScratch, 4);
  EXPECT_TRUE(result.ok);
  // After the answer 0 the full count comes back, so the caller cannot tell from the result that
  // the paper was out.
  EXPECT_EQ(result.value, 4);
}

TEST_F(MachineTest, ConsoleOutputIsCapturedAndShown) {
  Boot();
  dos::DirectConsoleOutput(*machine_, 'O');
  dos::DirectConsoleOutput(*machine_, 'K');
  EXPECT_EQ(machine_->console(), "OK");
  EXPECT_EQ(Char(0, 0), 'O');
  EXPECT_EQ(Char(1, 0), 'K');
}

TEST_F(MachineTest, MemoryBlocksComeAndGo) {
  Boot();
  const dos::Result a = dos::Allocate(*machine_, 8);
  ASSERT_TRUE(a.ok);
  const dos::Result b = dos::Allocate(*machine_, 8);
  ASSERT_TRUE(b.ok);
  // Sizes and block addresses are in paragraphs of 16 bytes. The second block starts right behind
  // the first, with no header paragraph between them.
  EXPECT_EQ(b.value, a.value + 8);
  EXPECT_TRUE(dos::Free(*machine_, b.value).ok);
  // The freed paragraphs are given out again at the same address.
  EXPECT_EQ(dos::Allocate(*machine_, 8).value, b.value);
  const dos::Result huge = dos::Allocate(*machine_, 0xFFFF);
  EXPECT_FALSE(huge.ok);
  EXPECT_EQ(huge.value, dos::kInsufficientMemory);
  EXPECT_FALSE(dos::Free(*machine_, 0x1234).ok);
}

TEST_F(MachineTest, TheProgramEndsWithItsExitCode) {
  Boot();
  const RunResult result = machine_->Run([](Bus& bus) {
    Regs r;
    // AH = 4Ch ends the program and AL is its exit code, here 2Ah.
    r.ax = 0x4C2A;
    bus.Int(0x21, r);
    ADD_FAILURE() << "DOS returned from function 4Ch";
  });
  EXPECT_EQ(result.end, RunEnd::kExited);
  EXPECT_EQ(result.exit_code, 0x2A);
}

TEST_F(MachineTest, CtrlCInCookedOutputRaisesTheCtrlCHandler) {
  Boot();
  // The Ctrl-C waits in the keyboard buffer as scan code 2Eh with character 03h, before the
  // program starts to write.
  machine_->Deliver(InputEvent{InputKind::kKey, 0x2E03});
  const RunResult result = machine_->Run([](Bus& bus) {
    dos::Write(bus, 1, FarAddr{0x2000, 0}, 1);  // DOS sees the Ctrl-C and ends the program
    ADD_FAILURE() << "the write went on";
  });
  EXPECT_EQ(result.end, RunEnd::kExited);
  // Only the echo of the Ctrl-C is on the console, since the program ended before its own byte
  // went out.
  EXPECT_EQ(machine_->console(), "^C\r\n");
}

}  // namespace
}  // namespace pc::machine
