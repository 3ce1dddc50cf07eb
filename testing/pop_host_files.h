// The files of POPHOST.COM, the program the tests run under a resident
// QPOP: the scenario it reads and the result it writes. Both little-endian;
// offsets in bytes.
#pragma once

#include <cstdint>

namespace pop_host_files {

// --- The scenario: the screen to show, how to wait, the keys typed --------
inline constexpr uint8_t kScenarioMagic[4] = {'P', 'H', 'S', '1'};
inline constexpr uint16_t kScenarioMode = 4;       // video mode to set
inline constexpr uint16_t kScenarioRows = 5;       // 25, 43 or 50 (text modes)
inline constexpr uint16_t kScenarioWait = 6;       // one of Wait
inline constexpr uint16_t kScenarioPage = 7;       // the page shown: 0, or 1 (then cells for both)
inline constexpr uint16_t kScenarioCursorCol = 8;  // the shown page's cursor, 0-based
inline constexpr uint16_t kScenarioCursorRow = 9;
inline constexpr uint16_t kScenarioCursorStart = 10;  // its shape, as for int 10h AH=01h
inline constexpr uint16_t kScenarioCursorEnd = 11;
inline constexpr uint16_t kScenarioPage0Col = 12;  // page 0's cursor when page 1 is shown
inline constexpr uint16_t kScenarioPage0Row = 13;
inline constexpr uint16_t kScenarioStopKey = 14;    // word: the key that ends the wait
inline constexpr uint16_t kScenarioKeyCount = 16;   // word
inline constexpr uint16_t kScenarioCellBytes = 18;  // word: page 0's cells (then page 1's)
// Timer ticks for which the host computes before it waits: sums that go
// wrong when an interrupt handler gives the interrupted code other flags or
// registers.
inline constexpr uint16_t kScenarioBusyTicks = 20;
inline constexpr uint16_t kScenarioKeys = 22;  // a word a key, then the cells
// A key word for the keyboard's Ctrl-Break instead of a key.
inline constexpr uint16_t kCtrlBreak = 0xFFFF;
inline constexpr uint16_t kMaxKeys = 64;
inline constexpr uint16_t kMaxCellBytes = 2 * 50 * 160;
inline constexpr uint16_t kMaxScenarioBytes = kScenarioKeys + 2 * kMaxKeys + kMaxCellBytes;

// How the host waits for its keys, until the stop key.
enum Wait : uint8_t {
  kWaitKeyService = 0,     // interrupt 16h function 00h, a key at a time
  kWaitBufferedInput = 1,  // DOS function 0Ah, one line (the stop key is Enter)
  kWaitLikeDos = 2,        // as MS-DOS waits in its console input: InDOS set, and
                           // interrupt 28h while interrupt 16h has no key
};

// --- The result -------------------------------------------------------------
inline constexpr uint8_t kResultMagic[4] = {'P', 'H', 'R', '1'};
inline constexpr uint16_t kResultStatus = 4;  // one of Status
inline constexpr uint16_t kResultMode = 5;    // after the wait
inline constexpr uint16_t kResultRows = 6;
inline constexpr uint16_t kResultPage = 7;
inline constexpr uint16_t kResultCursorCol = 8;  // the shown page's
inline constexpr uint16_t kResultCursorRow = 9;
inline constexpr uint16_t kResultCursorStart = 10;
inline constexpr uint16_t kResultCursorEnd = 11;
inline constexpr uint16_t kResultPage0Col = 12;
inline constexpr uint16_t kResultPage0Row = 13;
inline constexpr uint16_t kResultKeyCount = 14;          // word: keys the host got
inline constexpr uint16_t kResultLineLength = 16;        // what function 0Ah read
inline constexpr uint16_t kResultBeepCount = 17;         // waits (int 15h 86h) with the speaker on
inline constexpr uint16_t kResultBeepMicroseconds = 18;  // dword: the first one's length
inline constexpr uint16_t kResultQuietWaits = 22;        // waits with the speaker off
inline constexpr uint16_t kResultPictureFaults = 23;     // word: graphics bytes not as painted
inline constexpr uint16_t kResultSnapshotCount = 25;
inline constexpr uint16_t kResultCellBytes = 26;  // word: bytes of each page's cells
// What the resident QPOP's record said after the wait (0 when none was found).
inline constexpr uint16_t kResultPopUps = 28;   // word
inline constexpr uint16_t kResultBeeps = 30;    // word
inline constexpr uint16_t kResultPressed = 32;  // word
inline constexpr uint16_t kResultTaken = 34;    // word
inline constexpr uint16_t kResultLastPoint = 36;
inline constexpr uint16_t kResultLastExit = 37;
inline constexpr uint16_t kResultStackUsed = 38;   // word
inline constexpr uint16_t kResultStackBytes = 40;  // word
inline constexpr uint16_t kResultParagraphs = 42;  // word
inline constexpr uint16_t kResultBusyPasses = 44;  // word: sums made
inline constexpr uint16_t kResultBusyFaults = 46;  // word: of them, wrong
// What of the host's own was not as before after the wait: bits of
// StateFault.
inline constexpr uint16_t kResultStateFaults = 48;
inline constexpr uint16_t kResultFixed = 50;
// Then: the keys (a word each), the line, page 0's cells (and page 1's when
// page 1 was shown), and the snapshots, each a header and page 0's cells.
inline constexpr uint16_t kSnapshotInDos = 0;  // the InDOS flag as the next key was asked for
inline constexpr uint16_t kSnapshotPage = 1;
inline constexpr uint16_t kSnapshotCursorCol = 2;  // page 0's
inline constexpr uint16_t kSnapshotCursorRow = 3;
inline constexpr uint16_t kSnapshotCursorStart = 4;
inline constexpr uint16_t kSnapshotCursorEnd = 5;
inline constexpr uint16_t kSnapshotHeader = 6;
inline constexpr uint16_t kMaxSnapshots = kMaxKeys;

enum StateFault : uint8_t {
  kPspChanged = 0x01,        // the current PSP (DOS function 62h)
  kDtaChanged = 0x02,        // the DTA (2Fh)
  kVectorsChanged = 0x04,    // interrupt 00h, 1Bh, 23h or 24h
  kRegistersChanged = 0x08,  // a register other than AX and the flags across a key read
};

enum Status : uint8_t {
  kRan = 0,
  kBadScenario = 1,  // unreadable, or not a scenario
  kNoMemory = 2,     // DOS had no memory for the snapshots
};

}  // namespace pop_host_files
