/*
 * Runs the program from start-up to halt: it shows a prompt window, plays a short tune, waits for
 * a key, prints the form and clears the screen. One object holds the modules, all built on the
 * same run time. StartUp must come before Run, since it gives the windows their video address and
 * opens the printer stream that Run prints to.
 */
#include "orderform/orderform_main.h"

#include <string_view>

#include "orderform/order_form.h"
#include "orderform/printer_channel.h"
#include "orderform/screen/status.h"
#include "orderform/screen/video.h"
#include "orderform/screen/windows.h"
#include "pc/palette.h"
#include "runtime/text_stream.h"

namespace orderform {
namespace {

constexpr std::string_view kTitle = " Print Quillamonder Order Form ";
// Exactly 58 characters, the width of the interior (columns 11 to 68). A longer prompt would run
// over the frame.
constexpr std::string_view kPrompt = " Set paper to top of form and press any key when ready... ";

// The prompt window's interior and colours.
constexpr uint8_t kWindowStyle = screen::kSingleLineStyle;
constexpr uint8_t kInteriorLeft = 11;
constexpr uint8_t kInteriorTop = 13;
constexpr uint8_t kInteriorRight = 68;
constexpr uint8_t kInteriorBottom = 13;
using pc::colour::kRed;
using pc::colour::kWhite;
using pc::colour::kYellow;

struct Note {
  uint32_t freq_hz = 0;  // 0: silence
  uint32_t duration_ms = 0;
};
// clang-format off
constexpr std::array<Note, 5> kTune = {{
    {1200, 60},
    {   0, 20},
    {1000, 30},
    {   0, 20},
    { 800, 10},
}};
// clang-format on

// Everything one run of the program holds.
class OrderProgram {
 public:
  explicit OrderProgram(runtime::RunTime& run_time)
      : run_time_(run_time), windows_(run_time), status_(run_time), PrinterStream(run_time) {}

  void StartUp() {
    run_time_.Start();
    windows_.Init();
    OpenPrinterChannel(run_time_, PrinterStream);
    status_.StatusInit();
  }

  [[noreturn]] void Run() {
    pc::Bus& bus = run_time_.bus();
    run_time_.ClrScr();
    screen::CursorOff(bus);
    windows_.OpenWindow(PromptWindow, kWindowStyle, kInteriorLeft, kInteriorTop, kInteriorRight,
                        kInteriorBottom, kWhite, kRed, kWhite, kRed, kTitle);
    // Written by screen position, not relative to the text window, and only after OpenWindow,
    // which clears the interior.
    screen::VideoWrite(bus, kInteriorLeft, kInteriorTop, kYellow, kRed, kPrompt);
    PlayTune();
    // The 1 turns the status display off, so no indicators or clock appear during this wait.
    status_.WaitKey(key_char_, key_scan_, 1);
    // Closed before printing, so the screen under the window is already back if a printer error
    // ends the program.
    windows_.CloseWindow(PromptWindow);
    PrintOrderForm(run_time_, PrinterStream, BuildVendorSettings());
    run_time_.set_text_attr(run_time_.normal_attr());
    screen::CursorOn(bus);
    run_time_.ClrScr();
    run_time_.Halt(0);
  }

 private:
  // Plays the notes one after another, 140 ms in all, and returns only then; the key wait starts
  // afterwards.
  void PlayTune() {
    for (const Note& note : kTune) {
      if (note.freq_hz != 0) {
        run_time_.Sound(note.freq_hz);
      } else {
        run_time_.NoSound();
      }
      run_time_.Delay(note.duration_ms);
    }
    // The tune ends on a tone, which would otherwise sound on through the key wait.
    run_time_.NoSound();
  }

  runtime::RunTime& run_time_;
  screen::WindowModule windows_;
  screen::StatusLine status_;
  runtime::TextStream PrinterStream;
  screen::WindowRecord PromptWindow;
  // The key that ended the wait; nothing reads it.
  char key_char_ = 0;
  uint8_t key_scan_ = 0;
};

}  // namespace

void Main(runtime::RunTime& run_time) {
  OrderProgram program(run_time);
  program.StartUp();
  program.Run();
}

}  // namespace orderform
