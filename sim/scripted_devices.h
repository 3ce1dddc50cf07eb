// Devices for headless runs: input from a key script, and a display,
// speaker and printer that record what the program did to them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/dos.h"
#include "pc/machine/devices.h"
#include "pc/machine/screen.h"
#include "sim/key_script.h"

namespace sim {

// Keys come when the program looks for them; a {Wait} holds the next one
// back until that much time has passed since the one before.
class ScriptedInput final : public pc::machine::InputSource {
 public:
  explicit ScriptedInput(std::vector<ScriptStep> steps)
      : owned_(std::move(steps)), steps_(owned_) {}
  // Steps whose first pause counts from `start_us` on the clock (a real
  // clock's time is not 0 at the start).
  ScriptedInput(std::vector<ScriptStep> steps, uint64_t start_us)
      : owned_(std::move(steps)), steps_(owned_), due_us_(start_us), last_release_us_(start_us) {}
  // Steps that someone else keeps (a scenario's), for as long as this input lives.
  explicit ScriptedInput(std::span<const ScriptStep> steps) : steps_(steps) {}
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;
  std::optional<pc::machine::InputEvent> Poll(pc::machine::Clock& clock) override;
  std::optional<pc::machine::InputEvent> Wait(pc::machine::Clock& clock) override;
  bool Exhausted(pc::machine::Clock& clock) override;
  // When the next event is due, the pauses before it taken; once the events
  // are spent, when the last pause ends.
  uint64_t DueUs() {
    TakePauses();
    return due_us_;
  }

 private:
  void TakePauses();
  std::vector<ScriptStep> owned_;
  std::span<const ScriptStep> steps_;
  size_t next_ = 0;
  uint64_t due_us_ = 0;
  uint64_t last_release_us_ = 0;
};

// A screen and cursor as captured at a point of the run.
using Screen = pc::machine::Screen;

// A screen the program presented, from the moment it was first shown.
struct TimedFrame {
  uint64_t at_us = 0;
  Screen screen;
};

// The millisecond a screen first shows in, as an animation counts them: a
// screen followed by another within the same one never shows.
constexpr uint64_t ShownMs(uint64_t us) {
  return (us + 500) / 1000;
}

class RecordingDisplay final : public pc::machine::Display {
 public:
  // With a clock and a limit above 0, every frame that differs from the one
  // before is kept, up to `frame_limit` of them (frames_over() tells when
  // the run presented more). Unless `every_frame`, a frame that another
  // follows in the same millisecond (ShownMs) is never seen: the next one
  // takes its place and it counts for nothing.
  void KeepFrames(pc::machine::Clock* clock, size_t frame_limit, bool every_frame = true) {
    clock_ = clock;
    frame_limit_ = frame_limit;
    every_frame_ = every_frame;
  }
  void Present(const pc::machine::VideoView& view) override {
    ++presents_;
    if (frame_limit_ > 0) KeepFrame(view);
  }
  void Snapshot(const pc::machine::VideoView& view) override {
    snapshots_.push_back(Screen::Of(view));
  }
  const std::vector<Screen>& snapshots() const { return snapshots_; }
  int presents() const { return presents_; }
  const std::vector<TimedFrame>& frames() const { return frames_; }
  bool frames_over() const { return frames_over_; }

 private:
  void KeepFrame(const pc::machine::VideoView& view);

  std::vector<Screen> snapshots_;
  int presents_ = 0;
  pc::machine::Clock* clock_ = nullptr;
  size_t frame_limit_ = 0;
  bool every_frame_ = true;
  std::vector<TimedFrame> frames_;
  bool frames_over_ = false;
};

struct Tone {
  uint64_t start_us = 0;
  uint32_t freq_hz = 0;
  uint64_t duration_us = 0;
};

class RecordingSpeaker final : public pc::machine::Speaker {
 public:
  void Tone(uint64_t at_us, uint32_t freq_hz) override;
  // Ends a tone still sounding when the run stops.
  void Finish(uint64_t at_us);
  const std::vector<sim::Tone>& tones() const { return tones_; }

 private:
  std::vector<sim::Tone> tones_;
  uint32_t sounding_hz_ = 0;
  uint64_t since_us_ = 0;
};

enum class PrinterMode { kReady, kAbsent, kOffline, kPaperOut, kFault, kGeneralFailure };

class ScriptedPrinter final : public pc::machine::Printer {
 public:
  ScriptedPrinter(PrinterMode mode, size_t fail_after_bytes)
      : mode_(mode), fail_after_(fail_after_bytes) {}
  uint16_t Open() override;
  pc::machine::PrinterFault Write(std::span<const uint8_t> bytes, size_t& accepted) override;
  const std::vector<uint8_t>& received() const { return received_; }
  int writes() const { return writes_; }

  // The DOS error a create of an absent printer fails with: access denied.
  static constexpr uint16_t kAbsentError = pc::dos::kAccessDenied;

 private:
  PrinterMode mode_;
  size_t fail_after_;
  std::vector<uint8_t> received_;
  int writes_ = 0;
};

}  // namespace sim
