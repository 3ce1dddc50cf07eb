// What a resident QPOP tells through the multiplex interrupt (2Fh): that
// it is there, and its record, which a second QPOP reads to say it is
// already resident or to remove it, and the tests read to see what it did.
#pragma once

#include <cstdint>

#include "pc/bus.h"

namespace qpop {

// QPOP takes the first free multiplex number from kFirstMultiplex on. The
// installation check: AH the number, AL 00h, BX kAskSignature; a resident
// QPOP answers AL FFh, BX kAnswerSignature and ES:DI its record.
inline constexpr uint8_t kFirstMultiplex = 0xC0;
inline constexpr uint8_t kMultiplexVector = 0x2F;
inline constexpr uint8_t kInstallationCheck = 0x00;
inline constexpr uint8_t kInstalled = 0xFF;
inline constexpr uint16_t kAskSignature = 0x5150;     // "PQ"
inline constexpr uint16_t kAnswerSignature = 0x504F;  // "OP"

inline constexpr char kRecordSignature[8] = {'Q', 'P', 'O', 'P', 'R', 'E', 'C', '1'};

// The vectors QPOP takes while it is resident, in the order of the record.
inline constexpr uint8_t kHookedVectors[] = {0x08, 0x09, 0x16, 0x28, kMultiplexVector};
inline constexpr int kHookCount = sizeof kHookedVectors;

// Where a pop-up came: at which interrupt QPOP found it safe.
enum class PopUpPoint : uint8_t {
  kNone = 0,
  kKeyService = 1,  // interrupt 16h, as a program asked for a key
  kTimer = 2,       // a timer tick (interrupt 08h)
  kDosIdle = 3,     // DOS's idle interrupt 28h, with DOS waiting for a key
};

struct HookRecord {
  uint8_t vector = 0;
  pc::FarAddr entry;     // what the vector holds while it is QPOP's
  pc::FarAddr previous;  // what it held before
};

struct ResidentRecord {
  char signature[8] = {};
  uint16_t psp = 0;                   // the resident copy's own segment
  uint16_t paragraphs = 0;            // the memory it keeps, PSP included
  uint8_t multiplex = 0;              // its multiplex number
  uint16_t hot_key_word = 0;          // the hot key as the BIOS stores it
  uint8_t hot_key_make_code = 0;      // and as the keyboard sends it
  uint8_t hot_key_modifier = 0;       // pc::keys::Modifier
  char hot_key_name[12] = {};         // "Alt+/", ASCIIZ
  uint16_t mouse_state_bytes = 0;     // room kept for the mouse driver's state
  uint16_t stack_bytes = 0;           // the pop-up's stack
  HookRecord hooks[kHookCount] = {};  // in the order of kHookedVectors
  // What happened since it was installed.
  uint16_t pressed = 0;            // hot keys seen at the keyboard interrupt
  uint16_t taken_from_buffer = 0;  // hot keys taken out of the keyboard buffer
  uint16_t pop_ups = 0;
  uint16_t beeps = 0;  // hot keys in a mode without the calculator
  PopUpPoint last_point = PopUpPoint::kNone;
  uint8_t last_exit_code = 0;    // the calculator's at the last pop-up
  uint16_t most_stack_used = 0;  // bytes of the pop-up's stack ever used
};

}  // namespace qpop
