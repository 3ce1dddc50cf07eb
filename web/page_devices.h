// The devices the machine is wired to on the page: the canvas, the
// browser's keyboard, WebAudio, a printer whose bytes become a download, and
// the browser's clock.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "pc/machine/clocks.h"
#include "pc/machine/devices.h"
#include "pc/machine/screen.h"
#include "picture/code_page_font.h"
#include "web/page_window.h"

namespace web {

// Keys the page has decoded wait here until the program looks for them.
// Abandoning the run (the page starts another) means no input will ever
// come, which ends the run at the program's next look for a key.
class PageInput final : public pc::machine::InputSource {
 public:
  // Input beyond this many events that the program has not looked for yet
  // is dropped, as a PC's keyboard drops keys it has no room for.
  static constexpr size_t kMaxPending = 64;

  void Push(const pc::machine::InputEvent& event) {
    if (events_.size() < kMaxPending) events_.push_back(event);
  }
  void Abandon() { abandoned_ = true; }
  size_t pending() const { return events_.size(); }

  std::optional<pc::machine::InputEvent> Poll(pc::machine::Clock& clock) override;
  std::optional<pc::machine::InputEvent> Wait(pc::machine::Clock& clock) override;
  bool Exhausted(pc::machine::Clock& clock) override;

 private:
  std::deque<pc::machine::InputEvent> events_;
  bool abandoned_ = false;
};

// Keeps the screen last presented and draws it, with the VGA font and the
// PC palette, as RGBA pixels for the canvas; and the window onto it that a
// small page shows, which follows each screen presented.
class PageDisplay final : public pc::machine::Display {
 public:
  // `start`: the screen the program pops up over.
  PageDisplay(const picture::CodePageFont& font, pc::machine::Screen start)
      : font_(font), window_(std::move(start)) {}
  void Present(const pc::machine::VideoView& view) override;
  PageWindow& window() { return window_; }
  // The screen drawn, the cursor in its visible phase or not; the pixels
  // stay valid until the next call.
  const std::vector<uint8_t>& Render(bool cursor_phase_on);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  const picture::CodePageFont& font_;
  PageWindow window_;
  pc::machine::Screen screen_;
  bool presented_ = false;
  std::vector<uint8_t> rgba_;
  int width_ = 0;
  int height_ = 0;
};

// Tone changes go to the page's square-wave oscillator at their machine
// times, counted from the run's start.
class PageSpeaker final : public pc::machine::Speaker {
 public:
  explicit PageSpeaker(uint64_t start_us) : start_us_(start_us) {}
  void Tone(uint64_t at_us, uint32_t freq_hz) override;

 private:
  uint64_t start_us_;
};

// LPT1 is always ready and keeps every byte, for the download.
class PagePrinter final : public pc::machine::Printer {
 public:
  uint16_t Open() override { return 0; }
  pc::machine::PrinterFault Write(std::span<const uint8_t> bytes, size_t& accepted) override;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The browser's clock under the real clock's schedule, so that a delay lasts
// exactly its length in machine time; sleeping suspends the machine. A
// poll that finds nothing sleeps only until input comes, so that a key is
// taken at once.
class PageClock final : public pc::machine::Clock {
 public:
  PageClock() : real_(host_) {}
  uint64_t NowUs() override { return real_.NowUs(); }
  void Sleep(uint64_t us) override { real_.Sleep(us); }
  void Idle(uint64_t us) override;
  Calendar StartCalendar() override { return real_.StartCalendar(); }

 private:
  class BrowserHost final : public pc::machine::RealClock::Host {
   public:
    uint64_t NowUs() override;
    void SleepUs(uint64_t us) override;
    bool interruptible = false;
  };
  BrowserHost host_;
  pc::machine::RealClock real_;
};

}  // namespace web
