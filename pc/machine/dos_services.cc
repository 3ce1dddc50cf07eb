// Interrupt 21h: the DOS functions the programs use, character devices by
// name, the console, Ctrl-C checking and the critical-error path.
#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// DOS watches for Ctrl-C on its character functions (BREAK is off), but not
// on direct console input and output (06h, 07h).
bool WatchesForBreak(uint8_t function) {
  return function >= 0x01 && function <= 0x0C && function != 0x06 && function != 0x07;
}

void Fail(Regs& r, uint16_t error) {
  r.set_carry(true);
  r.ax = error;
}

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

void Machine::DosService(Regs& r) {
  const uint8_t function = r.ah();
  if (WatchesForBreak(function)) CheckBreak();
  switch (function) {
    case 0x00:
      Exit(0);
    case 0x4C:
      Exit(r.al());
    case 0x02:
    case 0x06:
    case 0x09:
    case 0x0B:
      DosCharacterFunction(r);
      break;
    case 0x25:
    case 0x35:
      DosVectorFunction(r);
      break;
    case 0x2A:
    case 0x2C:
      DosClockFunction(r);
      break;
    case 0x30:
      r.ax = 0x0005;  // DOS 5.0
      r.bx = 0;
      break;
    case 0x3C:
    case 0x3D:
      DosOpen(r);
      break;
    case 0x3E:
    case 0x40:
    case 0x44:
      DosHandleFunction(r);
      break;
    case 0x48:
    case 0x49:
    case 0x4A:
      DosMemoryFunction(r);
      break;
    case 0x51:
    case 0x62:
      r.bx = kPspSegment;
      break;
    default:
      Fail(r, dos::kInvalidFunction);
      break;
  }
}

// 02h, 06h, 09h, 0Bh: the console.
void Machine::DosCharacterFunction(Regs& r) {
  switch (r.ah()) {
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
  }
}

// 25h, 35h: the interrupt vectors, kept as data; program handlers come
// through HookVector.
void Machine::DosVectorFunction(Regs& r) {
  const FarAddr vector{0, static_cast<uint16_t>(r.al() * 4)};
  if (r.ah() == 0x25) {
    WriteWord(vector, r.dx);
    WriteWord(vector + 2, r.ds);
  } else {
    r.bx = ReadWord(vector);
    r.es = ReadWord(vector + 2);
  }
}

// 2Ah, 2Ch: the date and the time, running on from the calendar at the start.
void Machine::DosClockFunction(Regs& r) {
  if (r.ah() == 0x2A) {
    const Clock::Calendar c = start_calendar_;
    const int64_t days = DaysFromCivil(c.year, c.month, c.day) +
                         static_cast<int64_t>(MicrosecondsOfDay() / 86'400'000'000ull);
    const CivilDate d = CivilFromDays(days);
    r.cx = static_cast<uint16_t>(d.year);
    r.set_dh(static_cast<uint8_t>(d.month));
    r.set_dl(static_cast<uint8_t>(d.day));
    // 1 March of year 0 was a Wednesday.
    r.set_al(static_cast<uint8_t>(((days % 7) + 7 + 3) % 7));
    return;
  }
  const uint64_t us = MicrosecondsOfDay() % 86'400'000'000ull;
  const uint64_t seconds = us / 1'000'000;
  r.set_ch(static_cast<uint8_t>(seconds / 3600));
  r.set_cl(static_cast<uint8_t>(seconds / 60 % 60));
  r.set_dh(static_cast<uint8_t>(seconds % 60));
  r.set_dl(static_cast<uint8_t>(us / 10'000 % 100));
}

// 3Ch, 3Dh: a character device by name; there is no disk in this machine.
void Machine::DosOpen(Regs& r) {
  std::string name;
  for (uint16_t i = 0; i < 128; ++i) {
    const uint8_t ch = ReadByte(FarAddr{r.ds, r.dx} + i);
    if (ch == 0) break;
    name.push_back(static_cast<char>(ch));
  }
  const std::string device = DeviceName(name);
  DosHandles::Kind kind = DosHandles::Kind::kClosed;
  if (device == "LPT1" || device == "PRN") {
    if (const uint16_t error = devices_.printer->Open(); error != 0) return Fail(r, error);
    kind = DosHandles::Kind::kPrinter;
  } else if (device == "CON") {
    kind = DosHandles::Kind::kConsole;
  } else if (device == "NUL") {
    kind = DosHandles::Kind::kNul;
  } else {
    return Fail(r, dos::kPathNotFound);
  }
  const std::optional<uint16_t> handle = handles_.Open(kind);
  if (!handle) return Fail(r, dos::kTooManyOpenFiles);
  r.set_carry(false);
  r.ax = *handle;
}

// 3Eh, 40h, 44h: the functions on an open handle.
void Machine::DosHandleFunction(Regs& r) {
  DosHandles::Handle* handle = handles_.Find(r.bx);
  if (handle == nullptr) return Fail(r, dos::kInvalidHandle);
  switch (r.ah()) {
    case 0x3E:
      handles_.Close(*handle);
      r.set_carry(false);
      break;
    case 0x40:
      DosWrite(r, *handle);
      break;
    case 0x44:
      if (r.al() == 0x00) {
        r.dx = handle->info;
        r.ax = r.dx;
        r.set_carry(false);
      } else if (r.al() == 0x01 && r.dh() == 0) {
        // Only the low byte of a device's word can be set.
        handle->info = static_cast<uint16_t>((handle->info & ~dos::kInfoSettable) | r.dl() |
                                             dos::kInfoIsDevice);
        r.set_carry(false);
      } else {
        Fail(r, dos::kInvalidFunction);
      }
      break;
  }
}

void Machine::DosWrite(Regs& r, DosHandles::Handle& handle) {
  const bool raw = (handle.info & dos::kInfoRawMode) != 0;
  if (!raw) CheckBreak();  // cooked device output watches for Ctrl-C
  std::vector<uint8_t> bytes(r.cx);
  for (uint16_t i = 0; i < r.cx; ++i) bytes[i] = ReadByte(FarAddr{r.ds, r.dx} + i);

  switch (handle.kind) {
    case DosHandles::Kind::kConsole:
      for (uint8_t b : bytes) ConsoleOut(b);
      break;
    case DosHandles::Kind::kNul:
    case DosHandles::Kind::kClosed:
      break;
    case DosHandles::Kind::kPrinter:
      if (!PrintBytes(bytes)) return Fail(r, dos::kFailOnCriticalError);
      break;
  }
  r.set_carry(false);
  r.ax = r.cx;
}

bool Machine::PrintBytes(std::span<const uint8_t> bytes) {
  size_t sent = 0;
  int retries = 0;
  while (sent < bytes.size()) {
    size_t accepted = 0;
    const PrinterFault fault = devices_.printer->Write(bytes.subspan(sent), accepted);
    sent += std::min(accepted, bytes.size() - sent);
    if (fault == PrinterFault::kNone) continue;
    // Critical error: interrupt 24h decides. AH: a write to a character
    // device, with fail, retry and ignore allowed.
    Regs e;
    e.set_ah(0xB9);
    e.di = static_cast<uint16_t>(fault);
    Int(0x24, e);
    const uint8_t answer = hooks_[0x24] != nullptr ? e.al() : 3;  // no handler: fail
    if (answer == 0) break;                                       // ignore: as if it were written
    if (answer == 1 && ++retries < kMaxRetries) continue;
    if (answer == 2) Exit(0);  // abort
    return false;
  }
  return true;
}

// 48h, 49h, 4Ah: memory blocks.
void Machine::DosMemoryFunction(Regs& r) {
  DosMemory::Answer answer;
  switch (r.ah()) {
    case 0x48:
      answer = dos_memory_.Allocate(r.bx);
      break;
    case 0x49:
      answer = dos_memory_.Free(r.es);
      break;
    case 0x4A:
      answer = dos_memory_.Resize(r.es, r.bx);
      break;
  }
  if (answer.error != 0) {
    Fail(r, answer.error);
    if (answer.error == dos::kInsufficientMemory) r.bx = answer.value;  // the largest there is
    return;
  }
  if (r.ah() == 0x48) r.ax = answer.value;
  r.set_carry(false);
}

}  // namespace pc::machine
