/*
 * Does one job and ends with a DOS exit code. Main compares the first parameter with four words
 * and takes anything else as a scenario's name. RunScenario then reads the file into static
 * buffers, checks it, paints the screen, hooks interrupts 16h and 15h, waits for the keys and
 * unhooks before it looks at the screen. The steps fill the shared g_result, g_keys, g_line and
 * g_cells, which are written out together at the end. The buffers start as zeros, so a field that
 * no step reached is written as 0.
 */
#include "testing/pop_host_program.h"

#include <cstdint>
#include <string_view>

#include "dos/qpop/resident_search.h"
#include "dos/real_mode_bus.h"
#include "pc/bios.h"
#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "pc/ports.h"
#include "pc/video.h"
#include "testing/dos_host_io.h"
#include "testing/key_feeder.h"
#include "testing/pop_host_files.h"

namespace pop_host {
namespace {

using namespace pop_host_files;
using testing_dos::FileName;
using testing_dos::FilePiece;
using testing_dos::Near;

constexpr uint8_t kKeyServiceVector = 0x16;
constexpr uint8_t kSystemVector = 0x15;
constexpr uint8_t kGraphicsMode = 0x13;  // 320 x 200, a byte a pixel at A000h
constexpr uint16_t kGraphicsSegment = 0xA000;
// 320 x 200 = 64,000, below 65,536, so a 16-bit index covers the whole picture in one segment and
// the loops over it end.
constexpr uint16_t kGraphicsBytes = 64000;

uint8_t g_scenario[kMaxScenarioBytes];
uint8_t g_result[kResultFixed];
uint8_t g_keys[2 * kMaxKeys];
uint8_t g_line[2 + 128];  // function 0Ah's buffer: room, length, the text and its CR
uint8_t g_cells[kMaxCellBytes];

// Put together byte by byte, low byte first, so `at` may be odd: the bytes 34h 12h give 1234h.
uint16_t Word(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

// What each pixel of the graphics screen is painted with.
uint8_t PixelAt(uint16_t i) {
  // The low 8 bits of the sum. Neighbours in a row differ by 7, and the row's number is added so
  // that the rows differ too: pixel 0 is 0, and pixel 320, the first of the second row, is 2240 +
  // 1 = 2241, kept as C1h.
  return static_cast<uint8_t>(i * 7 + i / 320);
}

bool IsGraphics(uint8_t mode) {
  return mode == kGraphicsMode;
}

uint16_t Columns(uint8_t mode) {
  return static_cast<uint16_t>(pc::video::ColumnsOfMode(mode));
}

// The fixed part must be there before its fields are read. PaintScreen and RunScenario use the
// counts without checking them again, so a new field with a range needs its check here.
bool ScenarioIsWhole(uint16_t length) {
  if (length < kScenarioKeys) return false;
  for (int i = 0; i < 4; ++i) {
    if (g_scenario[i] != kScenarioMagic[i]) return false;
  }
  const uint8_t mode = g_scenario[kScenarioMode];
  const uint16_t keys = Word(g_scenario + kScenarioKeyCount);
  const uint16_t cells = Word(g_scenario + kScenarioCellBytes);
  const uint16_t page_bytes = static_cast<uint16_t>(g_scenario[kScenarioRows] * Columns(mode) * 2);
  const uint16_t pages = g_scenario[kScenarioPage] == 1 ? 2 : 1;
  // The length must match to the byte. An 80 x 25 text screen on page 0 with 2 keys has 25 * 80 *
  // 2 = 4,000 bytes of cells, so the file is 22 + 4 + 4,000 = 4,026 bytes long; with page 1 shown
  // it carries 8,000 bytes of cells. A graphics scenario has no cells, as its picture comes from
  // PixelAt.
  return keys <= kMaxKeys && length == kScenarioKeys + 2 * keys + cells &&
         g_scenario[kScenarioWait] <= kWaitLikeDos && g_scenario[kScenarioPage] <= 1 &&
         (IsGraphics(mode) ? cells == 0 : cells == pages * page_bytes && cells <= kMaxCellBytes);
}

// --- The screen ---------------------------------------------------------------

uint16_t PageBytes(pc::Bus& bus) {
  // How far apart the pages lie in video memory, as the BIOS has it for the mode now set. That is
  // more than the cells take: 4,096 against 4,000 for 80 x 25.
  return bus.ReadWord(pc::bda::At(pc::bda::kPageSize));
}

// 64-bit sums, which 32-bit code makes of additions with carry, again and
// again for the scenario's ticks: an interrupt that gives the interrupted
// code other flags or registers makes some of them come out wrong.
constexpr uint64_t kStep = 0x0123456789ABCDEFull;
constexpr uint16_t kTerms = 256;
// The term is kStep, then 2 * kStep, up to 256 * kStep, so the sum is kStep * (256 * 257 / 2) =
// kStep * 32,896. Both this and the loop wrap at 64 bits, so they agree.
constexpr uint64_t kSum = kStep * (uint64_t{kTerms} * (kTerms + 1) / 2);

void ComputeAWhile(pc::Bus& bus) {
  const uint8_t ticks = g_scenario[kScenarioBusyTicks];
  if (ticks == 0) return;
  const pc::FarAddr tick = pc::bda::At(pc::bda::kTickCount);
  const uint16_t start = bus.ReadWord(tick);
  uint16_t passes = 0;
  uint16_t faults = 0;
  // The low word of the tick count is enough, and the difference is cut to 16 bits so that it
  // holds across a wrap: from FFFEh to 0001h are 3 ticks.
  while (static_cast<uint16_t>(bus.ReadWord(tick) - start) < ticks) {
    // Volatile, so that each addition really reads and writes memory and the compiler can't
    // replace the loop with its known sum.
    volatile uint64_t term = 0;
    uint64_t sum = 0;
    for (uint16_t i = 0; i < kTerms; ++i) {
      term = term + kStep;
      sum += term;
    }
    ++passes;
    if (sum != kSum) ++faults;
  }
  PutWord(g_result + kResultBusyPasses, passes);
  PutWord(g_result + kResultBusyFaults, faults);
}

// Sets the mode first, as the page size and the video segment used below depend on it, then writes
// the cells straight into video memory.
void PaintScreen(pc::Bus& bus) {
  const uint8_t mode = g_scenario[kScenarioMode];
  testing_dos::SetMode(bus, mode, g_scenario[kScenarioRows]);
  if (IsGraphics(mode)) {
    for (uint16_t i = 0; i < kGraphicsBytes; ++i) {
      bus.WriteByte(pc::FarAddr{kGraphicsSegment, i}, PixelAt(i));
    }
    return;
  }
  const uint16_t segment = pc::video::SegmentOfMode(mode);
  const uint8_t* cells = g_scenario + kScenarioKeys + 2 * Word(g_scenario + kScenarioKeyCount);
  const uint16_t bytes = Word(g_scenario + kScenarioCellBytes);
  const uint8_t page = g_scenario[kScenarioPage];
  const uint16_t page_bytes = static_cast<uint16_t>(bytes / (page + 1));
  for (uint16_t i = 0; i < bytes; ++i) {
    // Page 1's cells follow page 0's in the file without a gap, but not on the screen: with 8,000
    // bytes in two pages, byte 4,000 goes to offset 4,096.
    const uint16_t at = i < page_bytes ? i : static_cast<uint16_t>(PageBytes(bus) + i - page_bytes);
    bus.WriteByte(pc::FarAddr{segment, at}, cells[i]);
  }
  // The BIOS keeps a cursor position for each page but one shape for them all, so page 0 gets a
  // position of its own here and the shape is set once.
  if (page == 1) {
    pc::bios::SetCursorPosition(bus, 0, g_scenario[kScenarioPage0Col],
                                g_scenario[kScenarioPage0Row]);
  }
  pc::bios::SetCursorPosition(bus, page, g_scenario[kScenarioCursorCol],
                              g_scenario[kScenarioCursorRow]);
  pc::bios::SetCursorShape(bus, g_scenario[kScenarioCursorStart], g_scenario[kScenarioCursorEnd]);
  if (page == 1) pc::bios::SetActivePage(bus, 1);
}

// --- While the host waits -----------------------------------------------------

// The screen each time a key is asked for, in DOS memory of its own.
class Snapshots final : public testing_dos::KeyFeeder::Watcher {
 public:
  // A `segment` of 0 means there is no memory and nothing is kept. In graphics `cell_bytes` is 0,
  // and a snapshot is its header alone.
  Snapshots(pc::Bus& bus, uint16_t segment, uint16_t cell_bytes, pc::FarAddr in_dos)
      : bus_(bus), segment_(segment), cell_bytes_(cell_bytes), in_dos_(in_dos) {}

  uint16_t count() const { return count_; }
  uint16_t bytes_each() const { return static_cast<uint16_t>(kSnapshotHeader + cell_bytes_); }
  pc::FarAddr At(uint16_t i) const {
    // Worked out in 32 bits, as the snapshots together can pass 64K. Whole paragraphs go into the
    // segment and 0 to 15 bytes stay in the offset, so a snapshot lies within one segment: number
    // 20 of 4,006 bytes each starts at 80,120, which is 138Fh paragraphs and 8 bytes.
    const uint32_t offset = uint32_t{i} * bytes_each();
    return pc::FarAddr{static_cast<uint16_t>(segment_ + (offset >> 4)),
                       static_cast<uint16_t>(offset & 0xF)};
  }

  void BeforeKey(uint16_t) override {
    // The limit keeps count_ within the places RunScenario has for snapshots in its list of
    // pieces.
    if (count_ >= kMaxSnapshots || segment_ == 0) return;
    const pc::FarAddr at = At(count_++);
    const uint16_t cursor = bus_.ReadWord(pc::bda::At(pc::bda::kCursorPositions));
    // The order is that of the kSnapshot offsets, from kSnapshotInDos to kSnapshotCursorEnd. The
    // cursor's word has the column in its low byte and the row in its high byte.
    const uint8_t header[kSnapshotHeader] = {
        bus_.ReadByte(in_dos_),
        bus_.ReadByte(pc::bda::At(pc::bda::kActivePage)),
        static_cast<uint8_t>(cursor),
        static_cast<uint8_t>(cursor >> 8),
        bus_.ReadByte(pc::bda::At(pc::bda::kCursorStartLine)),
        bus_.ReadByte(pc::bda::At(pc::bda::kCursorEndLine)),
    };
    for (uint16_t i = 0; i < kSnapshotHeader; ++i) bus_.WriteByte(at + i, header[i]);
    // Taken from the mode in force at this moment, not from the scenario's. Page 0 starts at
    // offset 0 of that segment.
    const uint16_t video =
        pc::video::SegmentOfMode(bus_.ReadByte(pc::bda::At(pc::bda::kVideoMode)));
    for (uint16_t i = 0; i < cell_bytes_; ++i) {
      bus_.WriteByte(at + static_cast<uint16_t>(kSnapshotHeader + i),
                     bus_.ReadByte(pc::FarAddr{video, i}));
    }
  }

 private:
  pc::Bus& bus_;
  uint16_t segment_;
  uint16_t cell_bytes_;
  pc::FarAddr in_dos_;
  uint16_t count_ = 0;
};

// The BIOS waits (interrupt 15h function 86h) that beeps and delays make,
// told apart by the speaker's gate while they last.
class WaitWatch final : public pc::InterruptHandler {
 public:
  explicit WaitWatch(dos::RealModeBus& bus) : bus_(bus) {}

  // Looks at the speaker and at CX:DX before it passes the call on, because the wait is over when
  // the handler returns. Calls of other functions are passed on uncounted.
  void OnInterrupt(pc::Regs& regs) override {
    if (regs.ah() == 0x86) {
      const bool sounding =
          (bus_.In(pc::ports::kSpeakerGate) & pc::ports::kSpeakerBits) == pc::ports::kSpeakerBits;
      if (sounding) {
        // CX:DX is the wait in microseconds: 0001h and 86A0h make 100,000. Later beeps are
        // counted, but their length isn't kept.
        if (beeps_ == 0) first_beep_us_ = (uint32_t{regs.cx} << 16) | regs.dx;
        ++beeps_;
      } else {
        ++quiet_;
      }
    }
    bus_.CallHandler(bus_.PreviousVector(kSystemVector), regs);
  }

  uint8_t beeps() const { return beeps_; }
  uint8_t quiet() const { return quiet_; }
  uint32_t first_beep_us() const { return first_beep_us_; }

 private:
  dos::RealModeBus& bus_;
  uint8_t beeps_ = 0;
  uint8_t quiet_ = 0;
  uint32_t first_beep_us_ = 0;
};

uint16_t g_key_count = 0;

// Keys past kMaxKeys are dropped and the count stays at 64, so g_keys can't overflow.
void Got(uint16_t key) {
  if (g_key_count < kMaxKeys) PutWord(g_keys + 2 * g_key_count++, key);
}

// Returns when the stop key has come, and that key is recorded like the others. The buffered wait
// is different: DOS ends it at Enter without a look at `stop`, the text stays in g_line, and
// g_key_count isn't raised.
void WaitForKeys(runtime::RunTime& rt, pc::FarAddr in_dos) {
  pc::Bus& bus = rt.bus();
  const uint16_t stop = Word(g_scenario + kScenarioStopKey);
  switch (g_scenario[kScenarioWait]) {
    case kWaitKeyService:
      for (;;) {
        // Every register but AX and the flags must come back as it went.
        pc::Regs asked;
        // The values differ from one another, so that registers swapped show as well as registers
        // lost. DS gets the current PSP's segment instead of a made-up number.
        asked.bx = 0x1357;
        asked.cx = 0x2468;
        asked.dx = 0x369C;
        asked.si = 0x48AC;
        asked.di = 0x5ACE;
        asked.bp = 0x6BDF;
        asked.es = 0x7531;
        asked.ds = pc::dos::GetPsp(bus);
        pc::Regs r = asked;
        bus.Int(0x16, r);
        if (r.bx != asked.bx || r.cx != asked.cx || r.dx != asked.dx || r.si != asked.si ||
            r.di != asked.di || r.bp != asked.bp || r.es != asked.es || r.ds != asked.ds) {
          // Set with |=, so a fault at one key stays recorded when later keys come back right.
          g_result[kResultStateFaults] |= kRegistersChanged;
        }
        Got(r.ax);
        if (r.ax == stop) return;
      }
    case kWaitBufferedInput: {
      // The first byte tells DOS how many characters fit, the CR included: 130 - 2 = 128, so at
      // most 127 typed ones. DOS puts the number read, without the CR, into the second byte.
      g_line[0] = sizeof g_line - 2;
      pc::Regs r;
      r.set_ah(0x0A);
      const pc::FarAddr line = Near(rt, g_line);
      r.ds = line.segment;
      r.dx = line.offset;
      bus.Int(0x21, r);
      return;
    }
    default: {
      // MS-DOS's console input, as it waits: inside DOS (InDOS set), and
      // its idle interrupt for the resident programs while no key is there.
      const uint8_t was = bus.ReadByte(in_dos);
      // Raised by one rather than set to 1, as DOS itself counts its nested calls. The old value
      // is put back after the loop.
      bus.WriteByte(in_dos, static_cast<uint8_t>(was + 1));
      for (;;) {
        if (!pc::bios::KeyWaiting(bus)) {
          // After the idle interrupt the keyboard is asked again, so ReadKey is called just when a
          // key is there and doesn't block the idle calls.
          pc::Regs r;
          bus.Int(0x28, r);
          continue;
        }
        const pc::bios::Key key = pc::bios::ReadKey(bus);
        // The same form as AX from interrupt 16h, so that it can be compared with the stop key:
        // Enter, scan code 1Ch and character 0Dh, is 1C0Dh.
        const auto word = static_cast<uint16_t>((key.scan << 8) | key.ch);
        Got(word);
        // Leaves the loop, not the function, so that the InDOS flag is restored below. A return
        // here would leave it raised.
        if (word == stop) break;
      }
      bus.WriteByte(in_dos, was);
      return;
    }
  }
}

// What of the host's own a program that interrupts it must leave as it was.
constexpr uint8_t kRunTimeVectors[] = {0x00, 0x1B, 0x23, 0x24};
// The size in bytes is the count, because the entries are a byte each.
constexpr int kRunTimeVectorCount = sizeof kRunTimeVectors;

struct HostState {
  uint16_t psp = 0;
  pc::FarAddr dta;
  pc::FarAddr vectors[kRunTimeVectorCount];
};

// Compares the pairs, not the place they name: 1234h:0010h and 1235h:0000h are the same address
// but count as different.
bool Same(pc::FarAddr a, pc::FarAddr b) {
  return a.segment == b.segment && a.offset == b.offset;
}

HostState StateNow(pc::Bus& bus) {
  HostState state;
  state.psp = pc::dos::GetPsp(bus);
  state.dta = pc::dos::GetDta(bus);
  for (int i = 0; i < kRunTimeVectorCount; ++i) {
    // A vector takes 4 bytes from address 0 on, the offset before the segment: interrupt 24h has
    // its offset at 0090h and its segment at 0092h.
    const auto at = static_cast<uint16_t>(kRunTimeVectors[i] * 4);
    state.vectors[i] = pc::FarAddr{bus.ReadWord(pc::FarAddr{0, static_cast<uint16_t>(at + 2)}),
                                   bus.ReadWord(pc::FarAddr{0, at})};
  }
  return state;
}

// --- After it ---------------------------------------------------------------

uint16_t RecordScreen(pc::Bus& bus) {
  // Asks the BIOS for the mode instead of trusting the scenario, so a screen left in another mode
  // shows in the result. Returns how many bytes of g_cells are filled. In graphics that is 0, and
  // the rows and cursor fields keep their zeros.
  const pc::bios::VideoMode mode = pc::bios::GetVideoMode(bus);
  const uint8_t page = bus.ReadByte(pc::bda::At(pc::bda::kActivePage));
  g_result[kResultMode] = mode.mode;
  g_result[kResultPage] = page;
  uint16_t faults = 0;
  uint16_t cell_bytes = 0;
  if (IsGraphics(mode.mode)) {
    for (uint16_t i = 0; i < kGraphicsBytes; ++i) {
      if (bus.ReadByte(pc::FarAddr{kGraphicsSegment, i}) != PixelAt(i)) ++faults;
    }
  } else {
    const uint8_t rows = testing_dos::ScreenRows(bus);
    g_result[kResultRows] = rows;
    const pc::bios::CursorState shown = pc::bios::GetCursor(bus, page);
    const pc::bios::CursorState first = pc::bios::GetCursor(bus, 0);
    g_result[kResultCursorCol] = shown.col;
    g_result[kResultCursorRow] = shown.row;
    g_result[kResultCursorStart] = shown.start;
    g_result[kResultCursorEnd] = shown.end;
    g_result[kResultPage0Col] = first.col;
    g_result[kResultPage0Row] = first.row;
    cell_bytes = static_cast<uint16_t>(rows * mode.columns * 2);
    const uint16_t video = pc::video::SegmentOfMode(mode.mode);
    for (uint16_t i = 0; i < cell_bytes; ++i) g_cells[i] = bus.ReadByte(pc::FarAddr{video, i});
    // Page 1's cells go right behind page 0's, without the gap they have in video memory, as in
    // the scenario.
    if (page == 1) {
      for (uint16_t i = 0; i < cell_bytes; ++i) {
        g_cells[cell_bytes + i] =
            bus.ReadByte(pc::FarAddr{video, static_cast<uint16_t>(PageBytes(bus) + i)});
      }
    }
  }
  PutWord(g_result + kResultPictureFaults, faults);
  // The result's field holds one page's bytes, while the return value counts both pages when page
  // 1 is shown.
  PutWord(g_result + kResultCellBytes, cell_bytes);
  return static_cast<uint16_t>(cell_bytes * (page == 1 ? 2 : 1));
}

// Copies the resident program's counters. Without one it returns early, and their fields stay 0.
void RecordQpop(pc::Bus& bus) {
  const qpop::Search search = qpop::FindResident(bus);
  if (!search.found) return;
  const qpop::ResidentRecord record = qpop::ReadRecord(bus, search.record);
  PutWord(g_result + kResultPopUps, record.pop_ups);
  PutWord(g_result + kResultBeeps, record.beeps);
  PutWord(g_result + kResultPressed, record.pressed);
  PutWord(g_result + kResultTaken, record.taken_from_buffer);
  g_result[kResultLastPoint] = static_cast<uint8_t>(record.last_point);
  g_result[kResultLastExit] = record.last_exit_code;
  PutWord(g_result + kResultStackUsed, record.most_stack_used);
  PutWord(g_result + kResultStackBytes, record.stack_bytes);
  PutWord(g_result + kResultParagraphs, record.paragraphs);
}

void WriteReady(runtime::RunTime& rt) {
  // A file that tells a test outside that the host waits now.
  FileName ready{};
  constexpr std::string_view kReady = "READY.TXT";
  for (size_t i = 0; i < kReady.size(); ++i) ready[i] = kReady[i];
  const FilePiece piece[] = {{Near(rt, kReady.data()), static_cast<uint16_t>(kReady.size())}};
  testing_dos::WriteWholeFile(rt, ready, piece);
}

[[noreturn]] void RunScenario(runtime::RunTime& rt) {
  // HookVector and PreviousVector are used on the real-mode bus, so `rt` must have been made with
  // one.
  auto& bus = static_cast<dos::RealModeBus&>(rt.bus());
  FileName name;
  if (!testing_dos::ParamName(rt, 1, name)) rt.Halt(1);
  const uint16_t length = testing_dos::ReadWholeFile(rt, name, g_scenario);
  for (int i = 0; i < 4; ++i) g_result[i] = kResultMagic[i];
  // Stands until the scenario has passed its check. A result file is written for a bad scenario
  // too, so the test can read why nothing ran.
  g_result[kResultStatus] = kBadScenario;
  uint16_t cell_bytes = 0;
  uint16_t snapshot_count = 0;
  uint16_t snapshot_bytes = 0;
  uint16_t snapshot_segment = 0;
  if (ScenarioIsWhole(length)) {
    const uint16_t keys = Word(g_scenario + kScenarioKeyCount);
    const uint8_t mode = g_scenario[kScenarioMode];
    const auto page_cells =
        static_cast<uint16_t>(IsGraphics(mode) ? 0 : g_scenario[kScenarioRows] * Columns(mode) * 2);
    const uint32_t wanted = uint32_t{keys} * (kSnapshotHeader + page_cells);
    // Rounded up to whole paragraphs, with one to spare, so that a scenario without keys still
    // asks for a block. 64 snapshots of 4,006 bytes are 256,384 bytes, or 16,024 paragraphs, and
    // 16,025 are asked for. The largest case, 64 of 16,006 bytes, needs 64,025, which still fits a
    // word.
    const pc::dos::Result block =
        pc::dos::Allocate(rt.dos(), static_cast<uint16_t>((wanted + 15) / 16 + 1));
    g_result[kResultStatus] = block.ok ? kRan : kNoMemory;
    if (block.ok) {
      snapshot_segment = block.value;
      const pc::FarAddr in_dos = pc::dos::InDosFlag(bus);
      PaintScreen(bus);
      ComputeAWhile(bus);
      // The hooks below point at `feeder` and `waits`, which live in this block, so both vectors
      // must be given back before it ends.
      Snapshots snapshots(bus, snapshot_segment, page_cells, in_dos);
      testing_dos::KeyFeeder feeder(bus, g_scenario + kScenarioKeys, keys, &snapshots);
      WaitWatch waits(bus);
      bus.HookVector(kKeyServiceVector, &feeder);
      bus.HookVector(kSystemVector, &waits);
      // Comes after the painting and the hooks, so that whoever sees the file finds the screen up
      // and the keys ready to be fed.
      WriteReady(rt);
      // Taken after the hooks are in and READY.TXT is written, so that just what happens during
      // WaitForKeys can make a difference.
      const HostState before = StateNow(bus);
      WaitForKeys(rt, in_dos);
      const HostState after = StateNow(bus);
      if (after.psp != before.psp) g_result[kResultStateFaults] |= kPspChanged;
      if (!Same(after.dta, before.dta)) g_result[kResultStateFaults] |= kDtaChanged;
      for (int i = 0; i < kRunTimeVectorCount; ++i) {
        if (!Same(after.vectors[i], before.vectors[i])) {
          g_result[kResultStateFaults] |= kVectorsChanged;
        }
      }
      // Unhooked in the reverse order, and before RecordScreen, whose BIOS calls then no longer
      // pass through these handlers.
      bus.HookVector(kSystemVector, nullptr);
      bus.HookVector(kKeyServiceVector, nullptr);
      cell_bytes = RecordScreen(bus);
      g_result[kResultBeepCount] = waits.beeps();
      g_result[kResultQuietWaits] = waits.quiet();
      const uint32_t us = waits.first_beep_us();
      for (int i = 0; i < 4; ++i) {
        g_result[kResultBeepMicroseconds + i] = static_cast<uint8_t>(us >> (8 * i));
      }
      // Copied out because `snapshots` ends with this block, while the list of pieces below still
      // needs its numbers.
      snapshot_count = snapshots.count();
      snapshot_bytes = snapshots.bytes_each();
      RecordQpop(bus);
    }
  }
  PutWord(g_result + kResultKeyCount, g_key_count);
  // The length DOS stored, which stays 0 for the other two ways to wait.
  g_result[kResultLineLength] = g_line[1];
  g_result[kResultSnapshotCount] = static_cast<uint8_t>(snapshot_count);
  // This order is the file's layout as pop_host_files.h gives it; a reader finds each part by the
  // lengths in the fixed one.
  FilePiece pieces[4 + kMaxSnapshots] = {
      {Near(rt, g_result), kResultFixed},
      {Near(rt, g_keys), static_cast<uint16_t>(2 * g_key_count)},
      {Near(rt, g_line + 2), g_line[1]},
      {Near(rt, g_cells), cell_bytes},
  };
  for (uint16_t i = 0; i < snapshot_count; ++i) {
    // The same split into paragraphs and a rest as in Snapshots::At. The two must change together.
    const uint32_t offset = uint32_t{i} * snapshot_bytes;
    pieces[4 + i] = FilePiece{pc::FarAddr{static_cast<uint16_t>(snapshot_segment + (offset >> 4)),
                                          static_cast<uint16_t>(offset & 0xF)},
                              snapshot_bytes};
  }
  if (!testing_dos::ParamName(rt, 2, name) ||
      !testing_dos::WriteWholeFile(rt, name,
                                   std::span<const FilePiece>(pieces, 4 + snapshot_count))) {
    rt.Halt(2);
  }
  // A status of 1 or 2 gives the same exit code as a missing scenario name or a failed write
  // above, so the result file is what tells them apart.
  rt.Halt(g_result[kResultStatus]);
}

// --- The PC around QPOP --------------------------------------------------------

[[noreturn]] void WriteFar(runtime::RunTime& rt, pc::FarAddr at, uint16_t bytes) {
  // Ends the program either way: with 0 when the file is written, with 2 when the name is missing
  // or the write fails.
  FileName name;
  const FilePiece piece[] = {{at, bytes}};
  if (!testing_dos::ParamName(rt, 2, name) || !testing_dos::WriteWholeFile(rt, name, piece)) {
    rt.Halt(2);
  }
  rt.Halt(0);
}

[[noreturn]] void WriteMemoryBlocks(runtime::RunTime& rt) {
  pc::Bus& bus = rt.bus();
  // DOS's list of lists (function 52h) has the first block's segment just
  // before it.
  pc::Regs r;
  r.set_ah(0x52);
  bus.Int(0x21, r);
  uint16_t block = bus.ReadWord(pc::FarAddr{r.es, static_cast<uint16_t>(r.bx - 2)});
  // Three words and the type byte.
  constexpr uint16_t kEntry = 7;
  // First the PSP of this program, whose own blocks are there too.
  PutWord(g_cells, pc::dos::GetPsp(bus));
  uint16_t bytes = 2;
  // Stops after 64 blocks, so a damaged chain can't keep it going, and before an entry would pass
  // the end of g_cells.
  for (int i = 0; i < 64 && size_t{bytes} + kEntry <= sizeof g_cells; ++i) {
    const uint8_t type = bus.ReadByte(pc::FarAddr{block, 0});
    const uint16_t owner = bus.ReadWord(pc::FarAddr{block, 1});
    const uint16_t size = bus.ReadWord(pc::FarAddr{block, 3});
    PutWord(g_cells + bytes, block);
    PutWord(g_cells + bytes + 2, owner);
    PutWord(g_cells + bytes + 4, size);
    g_cells[bytes + 6] = type;
    bytes = static_cast<uint16_t>(bytes + kEntry);
    // 'M' says that another block follows. The last one, 'Z', is already stored when the loop ends
    // here.
    if (type != 'M') break;
    // The next header comes after this one's own paragraph and the block's: from 0200h with a size
    // of 0010h to 0211h.
    block = static_cast<uint16_t>(block + size + 1);
  }
  WriteFar(rt, Near(rt, g_cells), bytes);
}

[[noreturn]] void WriteFont(runtime::RunTime& rt) {
  pc::Regs r;
  // The video BIOS returns the font's address in ES:BP. It has 256 characters of 16 bytes, a byte
  // a row.
  r.ax = 0x1130;
  r.set_bh(0x06);  // the 8 x 16 font
  rt.bus().Int(0x10, r);
  WriteFar(rt, pc::FarAddr{r.es, r.bp}, 256 * 16);
}

// Passes everything on: a program that took interrupt 16h after QPOP.
struct PassOn final : pc::InterruptHandler {
  explicit PassOn(dos::RealModeBus& bus) : bus(bus) {}
  void OnInterrupt(pc::Regs& regs) override {
    bus.CallHandler(bus.PreviousVector(kKeyServiceVector), regs);
  }
  dos::RealModeBus& bus;
};

// Ends with 1 when no program is named, with 255 when it couldn't be run, and otherwise with the
// program's own code.
[[noreturn]] void RunWithAHook(runtime::RunTime& rt) {
  auto& bus = static_cast<dos::RealModeBus&>(rt.bus());
  FileName program;
  if (!testing_dos::ParamName(rt, 2, program)) rt.Halt(1);
  // The rest of the command line, from the third parameter on.
  uint8_t tail[128] = {};
  for (int i = 3; i <= rt.ParamCount(); ++i) {
    const runtime::ParamText parameter = rt.ParamStr(i);
    // tail[0] is the length and the text starts at tail[1], as in a PSP. The parameters A and BC
    // give " A BC" with the length 5.
    tail[1 + tail[0]++] = ' ';
    for (size_t j = 0; j < parameter.size() && tail[0] < 120; ++j) {
      tail[1 + tail[0]++] = static_cast<uint8_t>(parameter[j]);
    }
  }
  PassOn hook(bus);
  bus.HookVector(kKeyServiceVector, &hook);
  const uint16_t error = testing_dos::RunChild(rt, program.data(), tail);
  // Given back as soon as the child has ended, as `hook` lives on this function's stack.
  bus.HookVector(kKeyServiceVector, nullptr);
  if (error != 0) rt.Halt(255);
  pc::Regs r;
  // Function 4Dh gives the exit code of the child that ended last, in AL.
  r.set_ah(0x4D);
  bus.Int(0x21, r);
  rt.Halt(r.al());
}

}  // namespace

void Main(runtime::RunTime& rt) {
  // The run time's start-up is left out: the vectors and the screen stay
  // as DOS and QPOP have them.
  const runtime::ParamText what = rt.ParamStr(1);
  // These four calls don't return, so no else is needed, and a scenario can't go by one of these
  // names. The vectors are 256 * 4 = 1,024 bytes from address 0.
  if (what == "VECTORS") WriteFar(rt, pc::FarAddr{0, 0}, 1024);
  if (what == "MEMORY") WriteMemoryBlocks(rt);
  if (what == "FONT") WriteFont(rt);
  if (what == "HOOK16") RunWithAHook(rt);
  RunScenario(rt);
}

}  // namespace pop_host
