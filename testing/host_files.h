// The two files of QHOST.COM, the host program that starts CALC.COM or
// ORDERFRM.COM on a real DOS: the scenario it reads and the result it
// writes. Both little-endian; offsets in bytes.
#pragma once

#include <cstdint>

namespace host_files {

// The scenario: the screen to paint, the cursor, the keys and the program.
inline constexpr uint8_t kScenarioMagic[4] = {'Q', 'H', 'S', '2'};
inline constexpr uint16_t kScenarioMode = 4;         // video mode to set
inline constexpr uint16_t kScenarioRows = 5;         // 25, 43 or 50
inline constexpr uint16_t kScenarioCursorCol = 6;    // 0-based
inline constexpr uint16_t kScenarioCursorRow = 7;    // 0-based
inline constexpr uint16_t kScenarioCursorStart = 8;  // scan lines as for int 10h AH=01h
inline constexpr uint16_t kScenarioCursorEnd = 9;
inline constexpr uint16_t kScenarioKeyCount = 10;          // word
inline constexpr uint16_t kScenarioCellBytes = 12;         // word: bytes of cells after the keys
inline constexpr uint16_t kScenarioPrinter = 14;           // one of PrinterMode
inline constexpr uint16_t kScenarioPrinterFailAfter = 16;  // word: bytes taken before the fault
inline constexpr uint16_t kScenarioProgram = 18;           // ASCIIZ, the program to run
inline constexpr uint16_t kProgramBytes = 64;
inline constexpr uint16_t kScenarioTail = kScenarioProgram + kProgramBytes;  // length, text
inline constexpr uint16_t kTailBytes = 128;
inline constexpr uint16_t kScenarioKeys = kScenarioTail + kTailBytes;  // a word a key
// A key word for the keyboard's Ctrl-Break instead of a key
// (testing_dos::kCtrlBreakKey).
inline constexpr uint16_t kCtrlBreak = 0xFFFF;
inline constexpr uint16_t kMaxKeys = 256;
inline constexpr uint16_t kMaxCellBytes = 50 * 160;
inline constexpr uint16_t kMaxScenarioBytes = kScenarioKeys + 2 * kMaxKeys + kMaxCellBytes;

// The result: the screen and the cursor after the program, and its end.
inline constexpr uint8_t kResultMagic[4] = {'Q', 'H', 'R', '2'};
inline constexpr uint16_t kResultMode = 4;
inline constexpr uint16_t kResultRows = 5;
inline constexpr uint16_t kResultColumns = 6;
inline constexpr uint16_t kResultCursorCol = 7;  // 0-based
inline constexpr uint16_t kResultCursorRow = 8;
inline constexpr uint16_t kResultCursorStart = 9;
inline constexpr uint16_t kResultCursorEnd = 10;
inline constexpr uint16_t kResultExitCode = 11;  // DOS function 4Dh: AL
inline constexpr uint16_t kResultEndType = 12;   // and AH: 0 normal, 1 Ctrl-C, 2 critical error
inline constexpr uint16_t kResultStatus = 13;    // the host's own: one of Status
inline constexpr uint16_t kResultRunError = 14;  // word: DOS's error when the run failed
inline constexpr uint16_t kResultPrinted = 16;   // word: bytes the program printed on LPT1
inline constexpr uint16_t kResultCells = 18;     // rows x columns cells, character then attribute
// After the cells: the bytes printed, at most kMaxPrinted of them.
inline constexpr uint16_t kMaxPrinted = 4096;
inline constexpr uint16_t kMaxResultBytes = kResultCells + kMaxCellBytes + kMaxPrinted;

// The printer behind the LPT1 handle, as pcsim's --printer has it: ready, or
// after kScenarioPrinterFailAfter bytes a critical error (int 24h) with the
// code the mode gives; absent refuses the open with DOS error 5.
enum PrinterMode : uint8_t {
  kPrinterReady = 0,
  kPrinterAbsent = 1,
  kPrinterOffline = 2,   // 02h, not ready
  kPrinterPaperOut = 3,  // 09h
  kPrinterFault = 4,     // 0Ah, write fault
  kPrinterFailure = 5,   // 0Ch, general failure
};

enum Status : uint8_t {
  kRan = 0,
  kBadScenario = 1,  // unreadable, or not a scenario
  kRunFailed = 2,    // DOS function 4Bh failed: kResultRunError says why
};

}  // namespace host_files
