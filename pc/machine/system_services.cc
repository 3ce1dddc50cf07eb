// Time and the timer: interrupt 15h's wait, interrupt 1Ah, the tick count in
// the data area, the timer and speaker ports, and showing the screen.
#include "pc/bios_data_area.h"
#include "pc/machine/machine.h"
#include "pc/machine/stops.h"
#include "pc/ports.h"

namespace pc::machine {
namespace {

constexpr uint64_t kTimerInputHz = 1193180;

}  // namespace

uint64_t Machine::MicrosecondsOfDay() const {
  const Clock::Calendar c = start_calendar_;
  const uint64_t start =
      (static_cast<uint64_t>(c.hour) * 3600 + c.minute * 60 + c.second) * 1'000'000ull;
  return start + ElapsedUs();
}

void Machine::UpdateTicks() {
  const uint64_t us = MicrosecondsOfDay();
  const uint64_t days = us / 86'400'000'000ull;
  const uint64_t ticks = (us % 86'400'000'000ull) * kTimerInputHz / (65536ull * 1'000'000ull);
  WriteWord(bda::At(bda::kTickCount), static_cast<uint16_t>(ticks));
  WriteWord(bda::At(bda::kTickCount + 2), static_cast<uint16_t>(ticks >> 16));
  if (days != days_seen_) {
    days_seen_ = days;
    memory_[0x400 + bda::kMidnight] = 1;
  }
}

void Machine::Advance(uint64_t us, bool idle) {
  if (idle) {
    // A poll that found nothing while input is still to come: the program
    // waits for it.
    const uint64_t before_us = NowUs();
    devices_.clock->Idle(us);
    waited_us_ += NowUs() - before_us;
  } else {
    devices_.clock->Sleep(us);
  }
  UpdateTicks();
  CheckTimeBound();
}

void Machine::CheckTimeBound() const {
  if (RunningUs() > config_.max_us || waited_us_ > config_.max_waiting_us) throw TimeLimitReached{};
}

void Machine::Present() {
  last_present_us_ = NowUs();
  devices_.display->Present(View());
}

void Machine::SystemService(Regs& r) {
  if (r.ah() == 0x86) {
    // Wait CX:DX microseconds; the screen is shown while the time passes.
    const uint32_t us = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    // Showing the screen is part of the wait: on a real clock the time it
    // takes counts, so that a tone sounded around the wait keeps its length.
    const uint64_t asked_us = NowUs();
    Present();
    const uint64_t spent_us = NowUs() - asked_us;
    Advance(us > spent_us ? us - spent_us : 0, false);
    r.set_carry(false);
    return;
  }
  r.set_carry(true);
  r.set_ah(0x86);
}

void Machine::TimeOfDayService(Regs& r) {
  if (r.ah() == 0x00) {
    UpdateTicks();
    r.dx = ReadWordConst(bda::kTickCount);
    r.cx = ReadWordConst(bda::kTickCount + 2);
    r.set_al(memory_[0x400 + bda::kMidnight]);
    memory_[0x400 + bda::kMidnight] = 0;
  }
}

void Machine::UpdateSpeaker() {
  uint32_t freq_hz = 0;
  if ((ports_.port61 & ports::kSpeakerBits) == ports::kSpeakerBits) {
    const uint32_t divisor = ports_.pit2_divisor == 0 ? 65536u : ports_.pit2_divisor;
    freq_hz = (ports::kTimerHz + divisor / 2) / divisor;
  }
  if (freq_hz != ports_.sounding_hz) {
    ports_.sounding_hz = freq_hz;
    devices_.speaker->Tone(NowUs(), freq_hz);
  }
}

// Channel 0 counts down from 65536 once a tick; its count is read back low
// byte first.
void Machine::LatchChannel0() {
  const uint64_t counts = MicrosecondsOfDay() * kTimerInputHz / 1'000'000ull;
  ports_.pit0_latch = static_cast<uint16_t>(0xFFFF - (counts & 0xFFFF));
  ports_.pit0_latched = true;
  ports_.pit0_low_next = true;
}

uint8_t Machine::In(uint16_t port) {
  switch (port) {
    case ports::kSpeakerGate:
      // Bit 4 follows the memory refresh and flips on every read.
      ports_.refresh_toggle ^= 0x10;
      return static_cast<uint8_t>((ports_.port61 & 0x0F) | ports_.refresh_toggle);
    case ports::kTimerChannel0: {
      if (!ports_.pit0_latched) LatchChannel0();
      const uint8_t value = ports_.pit0_low_next ? static_cast<uint8_t>(ports_.pit0_latch)
                                                 : static_cast<uint8_t>(ports_.pit0_latch >> 8);
      if (!ports_.pit0_low_next) ports_.pit0_latched = false;
      ports_.pit0_low_next = !ports_.pit0_low_next;
      return value;
    }
    case ports::kColourStatus:
    case ports::kMonoStatus:
      // Retrace and display-enable alternate so that waits for them end.
      ports_.status_toggle ^= 0x09;
      return ports_.status_toggle;
    default:
      return 0xFF;
  }
}

void Machine::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case ports::kTimerControl:
      if ((value & 0xC0) == 0x80) ports_.pit2_low_next = true;  // channel 2 programmed
      if ((value & 0xF0) == ports::kLatchChannel0) LatchChannel0();
      break;
    case ports::kTimerChannel2:
      if (ports_.pit2_low_next) {
        ports_.pit2_pending_low = value;
      } else {
        ports_.pit2_divisor = static_cast<uint16_t>(ports_.pit2_pending_low | (value << 8));
        UpdateSpeaker();
      }
      ports_.pit2_low_next = !ports_.pit2_low_next;
      break;
    case ports::kSpeakerGate:
      ports_.port61 = value;
      UpdateSpeaker();
      break;
    default:
      break;
  }
}

}  // namespace pc::machine
