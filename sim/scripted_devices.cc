/*
 * Plays a key script to the program and records its frames, tones and printed bytes. Input timing
 * rests on two clock values, when the next step is due and when the last event was handed out, and
 * each input call takes the pending pauses first so that both are current.
 */
#include "sim/scripted_devices.h"

#include <algorithm>

namespace sim {

using pc::machine::Clock;
using pc::machine::InputEvent;

void ScriptedInput::TakePauses() {
  while (next_ < steps_.size() && steps_[next_].is_wait()) {
    // A pause counts from the last event or from the end of the pause before it, whichever is
    // later. After a key at 5000 us, pauses of 10 and 20 ms make the next one due at 15000, then
    // 35000.
    due_us_ = std::max(due_us_, last_release_us_) + steps_[next_].wait_ms() * 1000ull;
    ++next_;
  }
}

std::optional<InputEvent> ScriptedInput::Poll(Clock& clock) {
  TakePauses();
  const uint64_t now = clock.NowUs();
  if (next_ >= steps_.size() || now < due_us_) return std::nullopt;
  // The time of delivery, not the due time: a program that looks late still gets the full pause
  // before the next key.
  last_release_us_ = now;
  return steps_[next_++].event();
}

std::optional<InputEvent> ScriptedInput::Wait(Clock& clock) {
  TakePauses();
  const uint64_t now = clock.NowUs();
  // Comes before the end check, so a pause that closes the script is slept through before the
  // input reports no more events.
  if (now < due_us_) clock.Sleep(due_us_ - now);
  if (next_ >= steps_.size()) return std::nullopt;
  last_release_us_ = clock.NowUs();
  return steps_[next_++].event();
}

bool ScriptedInput::Exhausted(Clock& clock) {
  TakePauses();
  return next_ >= steps_.size() && clock.NowUs() >= due_us_;
}

namespace {

// Compared in place: a polling program presents every millisecond.
bool Shows(const Screen& screen, const pc::machine::VideoView& view) {
  return screen.mode == view.mode && screen.rows == view.rows && screen.columns == view.columns &&
         screen.cursor_col == view.cursor_col && screen.cursor_row == view.cursor_row &&
         screen.cursor_start == view.cursor_start && screen.cursor_end == view.cursor_end &&
         screen.cursor_visible == view.cursor_visible &&
         std::equal(screen.cells.begin(), screen.cells.end(), view.cells.begin(), view.cells.end());
}

}  // namespace

void RecordingDisplay::KeepFrame(const pc::machine::VideoView& view) {
  if (frames_over_) return;
  if (!frames_.empty() && Shows(frames_.back().screen, view)) return;
  const uint64_t now_us = clock_ != nullptr ? clock_->NowUs() : 0;
  // Frames at 1600 and 2400 us both show in millisecond 2, so the later replaces the earlier; one
  // at 2600 shows in 3. Removing the old frame before the limit check lets a replacement fit in a
  // full list.
  if (!every_frame_ && !frames_.empty() && ShownMs(frames_.back().at_us) == ShownMs(now_us)) {
    // The last frame was never seen: this one is shown in its place, or,
    // when it is the one before it again, that one goes on.
    frames_.pop_back();
    if (!frames_.empty() && Shows(frames_.back().screen, view)) return;
  }
  if (frames_.size() >= frame_limit_) {
    frames_over_ = true;
    return;
  }
  frames_.push_back(TimedFrame{now_us, Screen::Of(view)});
}

void RecordingSpeaker::Tone(uint64_t at_us, uint32_t freq_hz) {
  // Closes the tone before. A frequency of 0 is silence, which Finish does not record: 440 Hz at
  // 1000 us, then 0 at 3000, leaves one tone of 2000 us.
  Finish(at_us);
  sounding_hz_ = freq_hz;
  since_us_ = at_us;
}

void RecordingSpeaker::Finish(uint64_t at_us) {
  if (sounding_hz_ != 0) tones_.push_back(sim::Tone{since_us_, sounding_hz_, at_us - since_us_});
  sounding_hz_ = 0;
  since_us_ = at_us;
}

uint16_t ScriptedPrinter::Open() {
  return mode_ == PrinterMode::kAbsent ? kAbsentError : 0;
}

pc::machine::PrinterFault ScriptedPrinter::Write(std::span<const uint8_t> bytes, size_t& accepted) {
  using pc::machine::PrinterFault;
  ++writes_;
  size_t room = bytes.size();
  PrinterFault fault = PrinterFault::kNone;
  if (mode_ != PrinterMode::kReady) {
    // The limit covers all writes together: with 10 allowed and 8 received, a write of 5 accepts 2
    // and reports the fault, and the next accepts none.
    room = fail_after_ > received_.size() ? fail_after_ - received_.size() : 0;
    if (room >= bytes.size()) {
      room = bytes.size();
    } else {
      switch (mode_) {
        case PrinterMode::kOffline:
          fault = PrinterFault::kNotReady;
          break;
        case PrinterMode::kPaperOut:
          fault = PrinterFault::kOutOfPaper;
          break;
        case PrinterMode::kFault:
          fault = PrinterFault::kWriteFault;
          break;
        default:
          fault = PrinterFault::kGeneralFailure;
          break;
      }
    }
  }
  received_.insert(received_.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(room));
  accepted = room;
  return fault;
}

}  // namespace sim
