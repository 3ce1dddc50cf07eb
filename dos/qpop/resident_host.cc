#include "dos/qpop/resident_host.h"

#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "pc/ports.h"
#include "runtime/run_time.h"

namespace qpop {
namespace {

constexpr uint8_t kTimerVector = 0x08;
constexpr uint8_t kKeyboardVector = 0x09;
constexpr uint8_t kKeyServiceVector = 0x16;
constexpr uint8_t kDosIdleVector = 0x28;
constexpr uint8_t kPrefix = 0xE0;  // the enhanced keyboard's extra keys come after it

// The beep in a mode without the calculator.
constexpr uint32_t kBeepHz = 880;
constexpr uint32_t kBeepMs = 200;

// The key-service functions that look at the next key.
bool LooksForAKey(uint8_t function) {
  return function == 0x00 || function == 0x01 || function == 0x10 || function == 0x11;
}

}  // namespace

ResidentHost::ResidentHost(dos::RealModeBus& bus, ResidentRecord& record, const PopUpMemory& memory,
                           std::span<uint8_t> stack, const pc::keys::Chord& hot_key,
                           pc::FarAddr in_dos)
    : bus_(bus),
      record_(record),
      memory_(memory),
      stack_(stack),
      hot_key_(hot_key),
      in_dos_(in_dos) {
  for (int i = 0; i < kHookCount; ++i) {
    watches_[i].host = this;
    watches_[i].vector = kHookedVectors[i];
  }
}

void ResidentHost::Hook() {
  for (int i = 0; i < kHookCount; ++i) {
    const uint8_t vector = kHookedVectors[i];
    bus_.HookVector(vector, &watches_[i]);
    HookRecord& hook = record_.hooks[i];
    hook.vector = vector;
    hook.entry = pc::dos::GetVector(bus_, vector);
    hook.previous = bus_.PreviousVector(vector);
  }
}

void ResidentHost::PassOn(uint8_t vector, pc::Regs& regs) {
  bus_.CallHandler(bus_.PreviousVector(vector), regs);
}

void ResidentHost::OnInterrupt(uint8_t vector, pc::Regs& regs) {
  switch (vector) {
    case kTimerVector:
      PassOn(vector, regs);  // the tick counted and the controller told first
      MaybePopUp(PopUpPoint::kTimer);
      return;
    case kKeyboardVector:
      OnKeyboard(regs);
      return;
    case kKeyServiceVector:
      OnKeyService(regs);
      return;
    case kDosIdleVector:
      PassOn(vector, regs);
      MaybePopUp(PopUpPoint::kDosIdle);
      return;
    case kMultiplexVector:
      OnMultiplex(regs);
      return;
    default:
      PassOn(vector, regs);
  }
}

void ResidentHost::OnKeyboard(pc::Regs& regs) {
  // The byte the BIOS is about to read: reading it first leaves it there.
  const uint8_t code = bus_.In(pc::ports::kKeyboardData);
  const bool prefixed = after_e0_;
  after_e0_ = code == kPrefix;
  const uint8_t flags = bus_.ReadByte(pc::bda::At(pc::bda::kKeyboardFlags));
  if (!busy_ && !prefixed && code == hot_key_.make_code &&
      pc::keys::ModifierOfFlags(flags) == hot_key_.modifier) {
    // Taken here, the key never reaches the BIOS nor its buffer; its
    // release, which the BIOS passes over, goes on as usual.
    bus_.Out(pc::ports::kPicCommand, pc::ports::kPicEndOfInterrupt);
    ++record_.pressed;
    requested_ = true;
    return;
  }
  PassOn(kKeyboardVector, regs);
}

void ResidentHost::OnKeyService(pc::Regs& regs) {
  if (!busy_ && LooksForAKey(regs.ah())) {
    // A hot key in the buffer (put there by a program, or typed before
    // QPOP came) is taken out before the BIOS hands it to anyone.
    const uint16_t start = bus_.ReadWord(pc::bda::At(pc::bda::kBufferStartPointer));
    const uint16_t end = bus_.ReadWord(pc::bda::At(pc::bda::kBufferEndPointer));
    for (;;) {
      const uint16_t head = bus_.ReadWord(pc::bda::At(pc::bda::kBufferHead));
      if (head == bus_.ReadWord(pc::bda::At(pc::bda::kBufferTail))) break;
      if (bus_.ReadWord(pc::FarAddr{pc::bda::kSegment, head}) != hot_key_.word) break;
      const uint16_t next = static_cast<uint16_t>(head + 2);
      bus_.WriteWord(pc::bda::At(pc::bda::kBufferHead), next >= end ? start : next);
      ++record_.taken_from_buffer;
      requested_ = true;
    }
    MaybePopUp(PopUpPoint::kKeyService);
  }
  PassOn(kKeyServiceVector, regs);
}

void ResidentHost::OnMultiplex(pc::Regs& regs) {
  if (regs.ah() != record_.multiplex) return PassOn(kMultiplexVector, regs);
  if (regs.al() == kInstallationCheck && regs.bx == kAskSignature) {
    regs.set_al(kInstalled);
    regs.bx = kAnswerSignature;
    regs.es = record_.psp;
    regs.di = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&record_));
  }
}

bool ResidentHost::SafeAt(PopUpPoint point) {
  // Inside DOS only at its idle interrupt, where DOS waits for a key and
  // lets others use its functions above 0Ch; never with a critical error.
  const uint8_t in_dos = bus_.ReadByte(in_dos_);
  const uint8_t critical_error =
      bus_.ReadByte(pc::FarAddr{in_dos_.segment, static_cast<uint16_t>(in_dos_.offset - 1)});
  if (critical_error != 0 || in_dos > (point == PopUpPoint::kDosIdle ? 1 : 0)) return false;
  // No hardware interrupt in service: its handler was interrupted, and its
  // device would wait for the end of the pop-up.
  bus_.Out(pc::ports::kPicCommand, pc::ports::kPicReadInService);
  const uint8_t in_service = bus_.In(pc::ports::kPicCommand);
  bus_.Out(pc::ports::kPicCommand, pc::ports::kPicReadRequests);
  return in_service == 0;
}

void ResidentHost::MaybePopUp(PopUpPoint point) {
  if (!requested_ || busy_ || !live_ || !SafeAt(point)) return;
  busy_ = true;
  requested_ = false;
  asm volatile("sti");  // the calculator waits for keys and the timer
  const int rows = CalculatorRows(bus_);
  if (rows == 0 || !MouseStateFits(bus_, memory_)) {
    Beep();
  } else {
    ++record_.pop_ups;
    record_.last_point = point;
    record_.last_exit_code = PopUp(bus_, memory_, rows);
    NoteStackUse();
  }
  asm volatile("cli");
  busy_ = false;
}

void ResidentHost::Beep() {
  ++record_.beeps;
  const uint8_t gate = bus_.In(pc::ports::kSpeakerGate);
  runtime::RunTime speaker(bus_, {});
  speaker.Sound(kBeepHz);
  speaker.Delay(kBeepMs);
  speaker.NoSound();
  bus_.Out(pc::ports::kSpeakerGate,
           static_cast<uint8_t>((bus_.In(pc::ports::kSpeakerGate) & ~pc::ports::kSpeakerBits) |
                                (gate & pc::ports::kSpeakerBits)));
}

void ResidentHost::NoteStackUse() {
  size_t unused = 0;
  while (unused < stack_.size() && stack_[unused] == kUnusedStack) ++unused;
  const auto used = static_cast<uint16_t>(stack_.size() - unused);
  if (used > record_.most_stack_used) record_.most_stack_used = used;
}

}  // namespace qpop
