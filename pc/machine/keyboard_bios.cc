// Interrupt 16h and the keyboard hardware: the BIOS key buffer in the data
// area, the lock flags, Ctrl-Break, and where input enters the machine.
#include "pc/bios_data_area.h"
#include "pc/keys.h"
#include "pc/machine/machine.h"
#include "pc/machine/stops.h"

namespace pc::machine {
namespace {

constexpr uint64_t kPollIdleUs = 1000;        // a poll that finds nothing lets 1 ms pass
constexpr uint64_t kPresentEveryUs = 20'000;  // while polling, the screen is shown this often

}  // namespace

bool Machine::BufferEmpty() const {
  return ReadWordConst(bda::kBufferHead) == ReadWordConst(bda::kBufferTail);
}

uint16_t Machine::ReadWordConst(uint16_t bda_offset) const {
  return static_cast<uint16_t>(memory_[0x400 + bda_offset] |
                               (memory_[0x400 + bda_offset + 1] << 8));
}

bool Machine::BufferPush(uint16_t key_word) {
  const uint16_t tail = ReadWordConst(bda::kBufferTail);
  uint16_t next = static_cast<uint16_t>(tail + 2);
  if (next >= bda::kBufferEnd) next = bda::kBufferStart;
  if (next == ReadWordConst(bda::kBufferHead)) return false;  // full: the key is lost
  WriteWord(bda::At(tail), key_word);
  WriteWord(bda::At(bda::kBufferTail), next);
  return true;
}

uint16_t Machine::BufferPeek() const {
  return ReadWordConst(ReadWordConst(bda::kBufferHead));
}

uint16_t Machine::BufferPop() {
  const uint16_t head = ReadWordConst(bda::kBufferHead);
  const uint16_t word = ReadWordConst(head);
  uint16_t next = static_cast<uint16_t>(head + 2);
  if (next >= bda::kBufferEnd) next = bda::kBufferStart;
  WriteWord(bda::At(bda::kBufferHead), next);
  return word;
}

void Machine::Deliver(const InputEvent& event) {
  ++inputs_delivered_;
  uint8_t& flags = memory_[0x400 + bda::kKeyboardFlags];
  switch (event.kind) {
    case InputKind::kKey:
      // The BIOS flips the Insert state on every Insert key and still stores the key.
      if ((event.key_word >> 8) == keys::kInsertScan && (event.key_word & 0xFF) == 0) {
        flags ^= bda::kInsertActive;
      }
      BufferPush(event.key_word);
      break;
    case InputKind::kCtrlBreak: {
      // The buffer is emptied, a zero word stored, the break flag set and
      // interrupt 1Bh called; without a program handler DOS notes the break.
      WriteWord(bda::At(bda::kBufferHead), bda::kBufferStart);
      WriteWord(bda::At(bda::kBufferTail), bda::kBufferStart);
      BufferPush(0x0000);
      memory_[0x400 + bda::kBreakFlag] |= 0x80;
      if (hooks_[0x1B] != nullptr) {
        Regs r;
        hooks_[0x1B]->OnInterrupt(r);
      } else {
        dos_break_pending_ = true;
      }
      break;
    }
    case InputKind::kToggleCaps:
      flags ^= bda::kCapsLockActive;
      break;
    case InputKind::kToggleNum:
      flags ^= bda::kNumLockActive;
      break;
    case InputKind::kToggleScroll:
      flags ^= bda::kScrollLockActive;
      break;
    case InputKind::kMouseMove:
      if (mouse_.installed()) mouse_.MoveBy(event.dx, event.dy, rows());
      break;
    case InputKind::kMouseButton:
      if (mouse_.installed()) mouse_.Click(event.button);
      break;
    case InputKind::kSnapshot:
      devices_.display->Snapshot(View());
      break;
  }
}

namespace {

// Events that are input in their own right; the others (lock keys,
// snapshots) are taken along with the next one.
bool Consumes(InputKind kind) {
  return kind == InputKind::kKey || kind == InputKind::kCtrlBreak ||
         kind == InputKind::kMouseMove || kind == InputKind::kMouseButton;
}

}  // namespace

void Machine::PollInput() {
  while (auto event = devices_.input->Poll(*devices_.clock)) {
    Deliver(*event);
    if (Consumes(event->kind)) {
      empty_polls_ = 0;
      return;
    }
  }
  if (!BufferEmpty()) return;
  if (devices_.input->Exhausted(*devices_.clock)) {
    Present();
    throw InputExhausted{};
  }
  if (empty_polls_++ == 0 || NowUs() - last_present_us_ >= kPresentEveryUs) Present();
  Advance(kPollIdleUs, true);
}

void Machine::WaitForInput() {
  while (BufferEmpty()) {
    Present();
    const uint64_t asked_us = NowUs();
    auto event = devices_.input->Wait(*devices_.clock);
    waited_us_ += NowUs() - asked_us;
    if (!event) throw InputExhausted{};
    Deliver(*event);
    UpdateTicks();
    CheckTimeBound();
  }
}

void Machine::KeyboardService(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:
      if (BufferEmpty()) WaitForInput();
      r.ax = BufferPop();
      empty_polls_ = 0;
      break;
    case 0x01:
    case 0x11:
      if (BufferEmpty()) PollInput();
      if (BufferEmpty()) {
        r.set_zero(true);
      } else {
        r.set_zero(false);
        r.ax = BufferPeek();
      }
      break;
    case 0x02:
    case 0x12:
      r.set_al(memory_[0x400 + bda::kKeyboardFlags]);
      break;
    default:
      break;
  }
}

bool Machine::TakeCtrlC() {
  if (dos_break_pending_) {
    dos_break_pending_ = false;
    return true;
  }
  if (!BufferEmpty() && (BufferPeek() & 0xFF) == 0x03) {
    BufferPop();
    return true;
  }
  return false;
}

}  // namespace pc::machine
