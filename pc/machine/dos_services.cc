// Interrupt 21h: the DOS functions the programs use, character devices by
// name, the console, Ctrl-C checking and the critical-error path.
#include <algorithm>
#include <cctype>
#include <string>

#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "pc/machine/machine.h"

namespace pc::machine {
namespace {

// Days since 1 March of year 0 of the proleptic Gregorian calendar, and back.
int64_t DaysFromCivil(int year, int month, int day) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  const int month_index = month > 2 ? month - 3 : month + 9;  // March = 0
  const int day_of_year = (153 * month_index + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<int64_t>(era) * 146097 + day_of_era;
}

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

CivilDate CivilFromDays(int64_t days) {
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int day_of_era = static_cast<int>(days - era * 146097);
  const int year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int month_index = (5 * day_of_year + 2) / 153;
  CivilDate date;
  date.day = day_of_year - (153 * month_index + 2) / 5 + 1;
  date.month = month_index < 10 ? month_index + 3 : month_index - 9;
  date.year = static_cast<int>(year_of_era + era * 400) + (date.month <= 2 ? 1 : 0);
  return date;
}

// A DOS device name: the file name part, upper case, without a colon or extension.
std::string DeviceName(std::string name) {
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  if (name.size() >= 2 && name[1] == ':' && name.size() > 2) name.erase(0, 2);
  while (!name.empty() && name.back() == ':') name.pop_back();
  const size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

constexpr int kMaxRetries = 1000;

}  // namespace

void Machine::ConsoleOut(uint8_t ch) {
  console_.push_back(static_cast<char>(ch));
  Teletype(ch);
}

bool Machine::CheckBreak() {
  if (!TakeCtrlC()) return false;
  ConsoleOut('^');
  ConsoleOut('C');
  ConsoleOut('\r');
  ConsoleOut('\n');
  Regs r;
  Int(0x23, r);  // the program's handler, or DOS's own, which ends the program
  return true;
}

void Machine::DosWrite(Regs& r) {
  if (r.bx >= handles_.size() || handles_[r.bx].kind == Handle::Kind::kClosed) {
    r.set_carry(true);
    r.ax = dos::kInvalidHandle;
    return;
  }
  Handle& handle = handles_[r.bx];
  const bool raw = (handle.info & dos::kInfoRawMode) != 0;
  if (!raw) CheckBreak();  // cooked device output watches for Ctrl-C
  std::vector<uint8_t> bytes(r.cx);
  for (uint16_t i = 0; i < r.cx; ++i) bytes[i] = ReadByte(FarAddr{r.ds, r.dx} + i);

  switch (handle.kind) {
    case Handle::Kind::kConsole:
      for (uint8_t b : bytes) ConsoleOut(b);
      break;
    case Handle::Kind::kNul:
    case Handle::Kind::kClosed:
      break;
    case Handle::Kind::kPrinter: {
      size_t sent = 0;
      int retries = 0;
      while (sent < bytes.size()) {
        size_t accepted = 0;
        const PrinterFault fault =
            devices_.printer->Write(std::span<const uint8_t>(bytes).subspan(sent), accepted);
        sent += std::min(accepted, bytes.size() - sent);
        if (fault == PrinterFault::kNone) continue;
        // Critical error: interrupt 24h decides. AH: a write to a character
        // device, with fail, retry and ignore allowed.
        Regs e;
        e.set_ah(0xB9);
        e.di = static_cast<uint16_t>(fault);
        Int(0x24, e);
        const uint8_t answer = hooks_[0x24] != nullptr ? e.al() : 3;  // no handler: fail
        if (answer == 0) break;  // ignore: as if it were written
        if (answer == 1 && ++retries < kMaxRetries) continue;
        if (answer == 2) Exit(0);  // abort
        r.set_carry(true);
        r.ax = dos::kFailOnCriticalError;
        return;
      }
      break;
    }
  }
  r.set_carry(false);
  r.ax = r.cx;
}

void Machine::DosService(Regs& r) {
  const uint8_t function = r.ah();
  // DOS watches for Ctrl-C on its character functions (BREAK is off).
  if ((function >= 0x01 && function <= 0x0C && function != 0x06 && function != 0x07)) {
    CheckBreak();
  }
  switch (function) {
    case 0x00:
      Exit(0);
    case 0x02:
      ConsoleOut(r.dl());
      break;
    case 0x06:
      if (r.dl() != 0xFF) {
        ConsoleOut(r.dl());
      } else if (BufferEmpty()) {
        r.set_zero(true);
        r.set_al(0);
      } else {
        r.set_zero(false);
        r.set_al(static_cast<uint8_t>(BufferPop()));
      }
      break;
    case 0x09:
      for (uint16_t i = 0; i < 0xFFFF; ++i) {
        const uint8_t ch = ReadByte(FarAddr{r.ds, r.dx} + i);
        if (ch == '$') break;
        ConsoleOut(ch);
      }
      break;
    case 0x0B:
      r.set_al(BufferEmpty() ? 0x00 : 0xFF);
      break;
    case 0x25:  // set vector: kept as data; program handlers come through HookVector
      WriteWord(FarAddr{0, static_cast<uint16_t>(r.al() * 4)}, r.dx);
      WriteWord(FarAddr{0, static_cast<uint16_t>(r.al() * 4 + 2)}, r.ds);
      break;
    case 0x35:
      r.bx = ReadWord(FarAddr{0, static_cast<uint16_t>(r.al() * 4)});
      r.es = ReadWord(FarAddr{0, static_cast<uint16_t>(r.al() * 4 + 2)});
      break;
    case 0x2A: {
      const Clock::Calendar c = start_calendar_;
      const int64_t days = DaysFromCivil(c.year, c.month, c.day) +
                           static_cast<int64_t>(MicrosecondsOfDay() / 86'400'000'000ull);
      const CivilDate d = CivilFromDays(days);
      r.cx = static_cast<uint16_t>(d.year);
      r.set_dh(static_cast<uint8_t>(d.month));
      r.set_dl(static_cast<uint8_t>(d.day));
      // 1 March of year 0 was a Wednesday.
      r.set_al(static_cast<uint8_t>(((days % 7) + 7 + 3) % 7));
      break;
    }
    case 0x2C: {
      const uint64_t us = MicrosecondsOfDay() % 86'400'000'000ull;
      const uint64_t seconds = us / 1'000'000;
      r.set_ch(static_cast<uint8_t>(seconds / 3600));
      r.set_cl(static_cast<uint8_t>(seconds / 60 % 60));
      r.set_dh(static_cast<uint8_t>(seconds % 60));
      r.set_dl(static_cast<uint8_t>(us / 10'000 % 100));
      break;
    }
    case 0x30:
      r.ax = 0x0005;  // DOS 5.0
      r.bx = 0;
      break;
    case 0x3C:
    case 0x3D: {
      std::string name;
      for (uint16_t i = 0; i < 128; ++i) {
        const uint8_t ch = ReadByte(FarAddr{r.ds, r.dx} + i);
        if (ch == 0) break;
        name.push_back(static_cast<char>(ch));
      }
      const std::string device = DeviceName(name);
      Handle opened;
      if (device == "LPT1" || device == "PRN") {
        const uint16_t error = devices_.printer->Open();
        if (error != 0) {
          r.set_carry(true);
          r.ax = error;
          return;
        }
        opened = Handle{Handle::Kind::kPrinter, 0x80C0};
      } else if (device == "CON") {
        opened = Handle{Handle::Kind::kConsole, 0x80D3};
      } else if (device == "NUL") {
        opened = Handle{Handle::Kind::kNul, 0x80C4};
      } else {
        // There is no disk in this machine.
        r.set_carry(true);
        r.ax = dos::kPathNotFound;
        return;
      }
      const auto free = std::find_if(handles_.begin() + 5, handles_.end(), [](const Handle& h) {
        return h.kind == Handle::Kind::kClosed;
      });
      if (free == handles_.end()) {
        r.set_carry(true);
        r.ax = dos::kTooManyOpenFiles;
        return;
      }
      *free = opened;
      r.set_carry(false);
      r.ax = static_cast<uint16_t>(free - handles_.begin());
      break;
    }
    case 0x3E:
      if (r.bx < handles_.size() && handles_[r.bx].kind != Handle::Kind::kClosed) {
        handles_[r.bx] = Handle{};
        r.set_carry(false);
      } else {
        r.set_carry(true);
        r.ax = dos::kInvalidHandle;
      }
      break;
    case 0x40:
      DosWrite(r);
      break;
    case 0x44:
      if (r.bx >= handles_.size() || handles_[r.bx].kind == Handle::Kind::kClosed) {
        r.set_carry(true);
        r.ax = dos::kInvalidHandle;
      } else if (r.al() == 0x00) {
        r.dx = handles_[r.bx].info;
        r.ax = r.dx;
        r.set_carry(false);
      } else if (r.al() == 0x01 && r.dh() == 0) {
        // Only the low byte of a device's word can be set.
        Handle& h = handles_[r.bx];
        h.info = static_cast<uint16_t>((h.info & 0xFF00) | r.dl() | dos::kInfoIsDevice);
        r.set_carry(false);
      } else {
        r.set_carry(true);
        r.ax = dos::kInvalidFunction;
      }
      break;
    case 0x48:
      DosAllocate(r);
      break;
    case 0x49:
      DosFree(r);
      break;
    case 0x4A:
      DosResize(r);
      break;
    case 0x4C:
      Exit(r.al());
    case 0x51:
    case 0x62:
      r.bx = kPspSegment;
      break;
    default:
      r.set_carry(true);
      r.ax = dos::kInvalidFunction;
      break;
  }
}

void Machine::DosAllocate(Regs& r) {
  const uint32_t available = memory_end_ > dos_next_free_ ? memory_end_ - dos_next_free_ : 0;
  auto slot = std::find_if(dos_blocks_.begin(), dos_blocks_.end(),
                           [](const DosBlock& b) { return b.paragraphs == 0; });
  if (r.bx > available || slot == dos_blocks_.end() || r.bx == 0) {
    r.set_carry(true);
    r.ax = dos::kInsufficientMemory;
    r.bx = static_cast<uint16_t>(available);
    return;
  }
  *slot = DosBlock{dos_next_free_, r.bx};
  r.ax = dos_next_free_;
  dos_next_free_ = static_cast<uint16_t>(dos_next_free_ + r.bx);
  r.set_carry(false);
}

void Machine::DosFree(Regs& r) {
  auto block = std::find_if(dos_blocks_.begin(), dos_blocks_.end(), [&](const DosBlock& b) {
    return b.paragraphs != 0 && b.segment == r.es;
  });
  if (block == dos_blocks_.end()) {
    r.set_carry(true);
    r.ax = 9;  // invalid memory block address
    return;
  }
  // Blocks are handed out upwards; the free space grows back when the top one goes.
  if (block->segment + block->paragraphs == dos_next_free_) dos_next_free_ = block->segment;
  *block = DosBlock{};
  r.set_carry(false);
}

void Machine::DosResize(Regs& r) {
  // Only the program's own block, which starts at its PSP and ends where the
  // memory function 48h hands out begins. A real-mode program resizes it at
  // start-up (a .COM program owns all memory until it does).
  if (r.es != kPspSegment) {
    r.set_carry(true);
    r.ax = 9;  // invalid memory block address
    return;
  }
  uint32_t limit = memory_end_;
  bool blocks_out = false;
  for (const DosBlock& b : dos_blocks_) {
    if (b.paragraphs == 0) continue;
    blocks_out = true;
    if (b.segment < limit) limit = b.segment;
  }
  const uint32_t end = static_cast<uint32_t>(kPspSegment) + r.bx;
  if (end > limit) {
    r.set_carry(true);
    r.ax = dos::kInsufficientMemory;
    r.bx = static_cast<uint16_t>(limit - kPspSegment);
    return;
  }
  // The memory above the block is what 48h hands out from now on.
  if (!blocks_out) dos_next_free_ = static_cast<uint16_t>(end);
  r.set_carry(false);
}

}  // namespace pc::machine
