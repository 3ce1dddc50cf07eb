// Typed calls of the DOS services (interrupt 21h) the programs use.
#pragma once

#include <cstdint>

#include "pc/bus.h"

namespace pc::dos {

// A DOS function's outcome: carry clear and AX, or carry set and the error code in AX.
struct Result {
  bool ok = true;
  uint16_t value = 0;  // AX: the result, or the error code
};

// DOS error codes the programs meet.
inline constexpr uint16_t kInvalidFunction = 1;
inline constexpr uint16_t kFileNotFound = 2;
inline constexpr uint16_t kPathNotFound = 3;
inline constexpr uint16_t kTooManyOpenFiles = 4;
inline constexpr uint16_t kAccessDenied = 5;
inline constexpr uint16_t kInvalidHandle = 6;
inline constexpr uint16_t kInsufficientMemory = 8;
inline constexpr uint16_t kInvalidMemoryBlock = 9;
inline constexpr uint16_t kFailOnCriticalError = 83;

// The device-information word's bits (function 44h) for a character device.
inline constexpr uint16_t kInfoStandardInput = 0x0001;
inline constexpr uint16_t kInfoStandardOutput = 0x0002;
inline constexpr uint16_t kInfoIsNul = 0x0004;
inline constexpr uint16_t kInfoSpecial = 0x0010;  // the console's fast output (int 29h)
inline constexpr uint16_t kInfoRawMode = 0x0020;  // bytes pass unchanged, no Ctrl-C watch
inline constexpr uint16_t kInfoNotEof = 0x0040;
inline constexpr uint16_t kInfoIsDevice = 0x0080;
inline constexpr uint16_t kInfoDosDevice = 0x8000;  // set on DOS's own character devices
// Of these, a program may change only the low byte, and only on a device.
inline constexpr uint16_t kInfoSettable = 0x00FF;

// The words DOS reports for its devices.
inline constexpr uint16_t kConsoleInfo = kInfoDosDevice | kInfoIsDevice | kInfoNotEof |
                                         kInfoSpecial | kInfoStandardOutput | kInfoStandardInput;
inline constexpr uint16_t kNulInfo = kInfoDosDevice | kInfoIsDevice | kInfoNotEof | kInfoIsNul;
inline constexpr uint16_t kPrinterInfo = kInfoDosDevice | kInfoIsDevice | kInfoNotEof;
static_assert(kConsoleInfo == 0x80D3 && kNulInfo == 0x80C4 && kPrinterInfo == 0x80C0);

// Where a typed call sends interrupt 21h: straight to the bus, or through a
// caller on the way, such as the run time, which answers a critical error
// during the call itself and makes the call fail with it.
class Gate {
 public:
  using CallFunction = void (*)(void* caller, Regs& regs);
  // Implicit: a typed call on a bus goes straight to it.
  Gate(Bus& bus) : caller_(&bus), call_(&CallBus) {}
  Gate(void* caller, CallFunction call) : caller_(caller), call_(call) {}
  void Call(Regs& regs) const { call_(caller_, regs); }

 private:
  static void CallBus(void* bus, Regs& regs) { static_cast<Bus*>(bus)->Int(0x21, regs); }
  void* caller_;
  CallFunction call_;
};

uint16_t GetPsp(Gate dos);                // 62h
void SetPsp(Gate dos, uint16_t segment);  // 50h
struct Version {
  uint8_t major = 0;
  uint8_t minor = 0;
};
Version GetVersion(Gate dos);                               // 30h
FarAddr GetDta(Gate dos);                                   // 2Fh
void SetDta(Gate dos, FarAddr dta);                         // 1Ah
FarAddr GetVector(Gate dos, uint8_t vector);                // 35h
void SetVector(Gate dos, uint8_t vector, FarAddr handler);  // 25h
// Function 34h: where DOS keeps its InDOS flag, non-zero while DOS runs a
// function; from DOS 3.1 on the critical-error flag is the byte before it.
FarAddr InDosFlag(Gate dos);
struct Date {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t weekday = 0;
};
Date GetDate(Gate dos);  // 2Ah
struct Time {
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t hundredths = 0;
};
Time GetTime(Gate dos);  // 2Ch

// Function 3Ch on the ASCIIZ name at `name`; the handle on success.
Result Create(Gate dos, FarAddr name, uint16_t attributes);
// Function 40h: writes `count` bytes from `data`; the count written on success.
Result Write(Gate dos, uint16_t handle, FarAddr data, uint16_t count);
Result GetDeviceInfo(Gate dos, uint16_t handle);                 // 4400h
Result SetDeviceInfo(Gate dos, uint16_t handle, uint16_t info);  // 4401h
// Function 06h with a character other than FFh: direct console output.
void DirectConsoleOutput(Gate dos, uint8_t ch);
// Function 48h: a block of `paragraphs` x 16 bytes; its segment on success.
Result Allocate(Gate dos, uint16_t paragraphs);
Result Free(Gate dos, uint16_t segment);  // 49h
Result Close(Gate dos, uint16_t handle);  // 3Eh

}  // namespace pc::dos
