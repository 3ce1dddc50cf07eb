// term_probe: a small program for the front end's end-to-end tests. It shows
// every character byte and a few attributes, then echoes the BIOS key word
// of each key on row 12 and, with a mouse driver, the mouse's place and
// buttons on row 13. 'b' beeps, 'p' prints a line to LPT1, 'h' hides
// the cursor, 't' shows the BIOS tick count on row 15 as it runs until the
// next key (a program that polls and looks at the time), 'q' writes "bye" to
// standard output and ends with exit code 3, Esc ends with exit code 0,
// Ctrl-Break with the run time's 255.
#include <cstdio>

#include "apps/terminal_run.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "runtime/run_time.h"

namespace {

void Put(pc::Bus& bus, int col, int row, uint8_t ch, uint8_t attr) {
  const uint16_t at = static_cast<uint16_t>((row * 80 + col) * 2);
  bus.WriteByte(pc::FarAddr{0xB800, at}, ch);
  bus.WriteByte(pc::FarAddr{0xB800, static_cast<uint16_t>(at + 1)}, attr);
}

void PutText(pc::Bus& bus, int col, int row, const char* text, uint8_t attr) {
  for (int i = 0; text[i] != 0; ++i) Put(bus, col + i, row, static_cast<uint8_t>(text[i]), attr);
}

void PrintLine(runtime::RunTime& rt) {
  pc::Bus& bus = rt.bus();
  const pc::dos::Result block = pc::dos::Allocate(bus, 4);
  if (!block.ok) return;
  const char kName[] = "LPT1";
  const char kText[] = "HELLO PRINTER\r\n\f";
  for (size_t i = 0; i < sizeof kName; ++i) {
    bus.WriteByte(pc::FarAddr{block.value, static_cast<uint16_t>(i)},
                  static_cast<uint8_t>(kName[i]));
  }
  for (size_t i = 0; i + 1 < sizeof kText; ++i) {
    bus.WriteByte(pc::FarAddr{block.value, static_cast<uint16_t>(16 + i)},
                  static_cast<uint8_t>(kText[i]));
  }
  const pc::dos::Result handle = pc::dos::Create(bus, pc::FarAddr{block.value, 0}, 0);
  char status[40];
  if (!handle.ok) {
    std::snprintf(status, sizeof status, "OPEN ERROR %u   ", handle.value);
  } else {
    const pc::dos::Result w =
        pc::dos::Write(bus, handle.value, pc::FarAddr{block.value, 16}, sizeof kText - 1);
    std::snprintf(status, sizeof status, w.ok ? "PRINTED %u   " : "PRINT ERROR %u", w.value);
  }
  PutText(bus, 0, 14, status, 0x07);
}

void Probe(runtime::RunTime& rt) {
  rt.Start();
  pc::Bus& bus = rt.bus();
  for (int ch = 0; ch < 256; ++ch) Put(bus, ch % 32, ch / 32, static_cast<uint8_t>(ch), 0x1E);
  PutText(bus, 40, 0, "PROBE READY", 0x4F);
  PutText(bus, 40, 1, "BLINK", 0x8A);
  pc::bios::SetCursorPosition(bus, 0, 5, 12);
  const bool mouse = pc::bios::MouseReset(bus);
  for (;;) {
    const pc::bios::Key key = pc::bios::ReadKey(bus);
    char text[32];
    std::snprintf(text, sizeof text, "KEY %02X%02X", key.scan, key.ch);
    PutText(bus, 0, 12, text, 0x07);
    if (mouse) {
      const pc::bios::MouseState m = pc::bios::MouseGetState(bus);
      // The pointer's cell (8 pixels a cell) and the buttons down.
      std::snprintf(text, sizeof text, "MOUSE %u,%u %u   ", m.x / 8, m.y / 8, m.buttons);
      PutText(bus, 0, 13, text, 0x07);
    }
    if (key.ch == 27) rt.Halt(0);
    if (key.ch == 0 && key.scan == 0) rt.KeyPressed();  // Ctrl-Break: the run time ends it
    if (key.ch == 'b') {
      rt.Sound(440);
      rt.Delay(150);
      rt.NoSound();
    }
    if (key.ch == 'p') PrintLine(rt);
    if (key.ch == 'h') pc::bios::SetCursorShape(bus, 0x20, 0x00);
    if (key.ch == 't') {
      while (!pc::bios::KeyWaiting(bus)) {
        const uint16_t ticks = bus.ReadWord(pc::FarAddr{0x0040, 0x006C});
        char clock[32];
        std::snprintf(clock, sizeof clock, "TICKS %05u", ticks);
        PutText(bus, 0, 15, clock, 0x07);
      }
    }
    if (key.ch == 'q') {
      for (const char c : {'b', 'y', 'e', '\r', '\n'}) {
        pc::dos::DirectConsoleOutput(bus, static_cast<uint8_t>(c));
      }
      rt.Halt(3);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  term::FrontEndProgram probe;
  probe.name = "term_probe";
  probe.dos_path = "C:\\PROBE.EXE";
  probe.reports_printer = true;
  probe.pops_up = true;  // over the host's screen, which it leaves in its own look
  return apps::RunOnTerminal(probe, &Probe, argc, argv);
}
