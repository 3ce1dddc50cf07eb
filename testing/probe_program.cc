#include "testing/probe_program.h"

#include <array>
#include <cstdint>
#include <string_view>

#include "pc/bios_data_area.h"
#include "pc/ports.h"
#include "runtime/text_stream.h"

namespace probe {
namespace {

void WriteHex(runtime::RunTime& rt, uint32_t value, int digits) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::array<char, 8> text{};
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<size_t>(i)] = kDigits[value & 0xF];
  rt.Write(std::string_view(text.data(), static_cast<size_t>(digits)));
}

// Windows, colours, clearing, wrapping and scrolling output, cursor moves.
void Text(runtime::RunTime& rt) {
  rt.SetColours(14, 1);
  rt.Window(10, 5, 30, 9);
  rt.ClrScr();
  for (int i = 0; i < 9; ++i) rt.Write("line of text that wraps at the edge\r\n");
  rt.GotoXY(3, 2);
  rt.set_text_attr(0x4F);
  rt.Write("here\bX");
  WriteHex(rt, static_cast<uint32_t>(rt.WhereX() * 16 + rt.WhereY()), 2);
  rt.Halt(3);
}

// Keys as read, extended ones as 0 then the scan code, until Esc.
void Keys(runtime::RunTime& rt) {
  int polls = 0;
  while (!rt.KeyPressed()) ++polls;
  WriteHex(rt, static_cast<uint32_t>(polls), 4);
  for (;;) {
    const uint8_t key = rt.ReadKey();
    rt.Write(" ");
    WriteHex(rt, key, 2);
    if (key == 27) rt.Halt(7);
  }
}

// Tones through the timer and the speaker gate, and delays.
void Sound(runtime::RunTime& rt) {
  rt.Sound(440);
  rt.Delay(250);
  rt.NoSound();
  rt.Delay(20);
  rt.Sound(1000);
  rt.Delay(35);
  rt.NoSound();
  WriteHex(rt, rt.bus().In(pc::ports::kSpeakerGate) & 0x0F, 2);
  WriteHex(rt, rt.bus().ReadWord(pc::bda::At(pc::bda::kTickCount)), 4);
}

// Lines to LPT1; a printer fault goes through the critical-error handler.
void Print(runtime::RunTime& rt) {
  runtime::TextStream printer(rt);
  printer.Assign("LPT1");
  printer.Rewrite();
  for (int i = 0; i < 3 && printer.error_code() == 0; ++i) {
    printer.WriteLine("A line for the printer, long enough to take a while.");
  }
  printer.Write("no line end");
  printer.Flush();
  WriteHex(rt, printer.error_code(), 4);
  rt.Halt(static_cast<uint8_t>(printer.error_code()));
}

// Parameters from the command tail and the program's own path.
void Params(runtime::RunTime& rt) {
  const int count = rt.ParamCount();
  WriteHex(rt, static_cast<uint32_t>(count), 2);
  for (int i = 0; i <= count + 1; ++i) {
    rt.Write("[");
    rt.Write(rt.ParamStr(i).view());
    rt.Write("]");
  }
}

// Heap blocks; a request larger than the arena ends with run-time error 203.
void Heap(runtime::RunTime& rt) {
  runtime::Heap& heap = rt.heap();
  const size_t before = heap.FreeBytes();
  std::byte* a = rt.AllocateOrFail(100, pc::FarAddr{0x0001, 0x0002});
  std::byte* b = rt.AllocateOrFail(200, pc::FarAddr{0x0001, 0x0004});
  heap.Release(a, 100);
  std::byte* c = rt.AllocateOrFail(50, pc::FarAddr{0x0001, 0x0006});
  WriteHex(rt, before - heap.FreeBytes(), 4);
  WriteHex(rt, c == a ? 1 : 0, 1);
  WriteHex(rt, b > c ? 1 : 0, 1);
  rt.AllocateOrFail(0xFFF0, pc::FarAddr{0x1234, 0xABCD});
}

// The heap's size as the program got it.
void Free(runtime::RunTime& rt) {
  WriteHex(rt, static_cast<uint32_t>(rt.heap().FreeBytes()), 4);
}

// Direct video memory, the data area and a run-time error report.
void Video(runtime::RunTime& rt) {
  const uint16_t segment = rt.video_segment();
  for (uint16_t i = 0; i < 80; ++i) {
    rt.bus().WriteWord(pc::FarAddr{segment, static_cast<uint16_t>(160 * 3 + 2 * i)},
                       static_cast<uint16_t>(0x1E00 | (i + 32)));
  }
  uint32_t sum = 0;
  for (uint16_t i = 0; i < 4000; ++i) sum += rt.bus().ReadByte(pc::FarAddr{segment, i});
  rt.GotoXY(1, 10);
  WriteHex(rt, sum, 8);
  WriteHex(rt, rt.bus().ReadByte(pc::bda::At(pc::bda::kKeyboardFlags)), 2);
  rt.RunError(201, pc::FarAddr{0x0ABC, 0x1DEF});
}

}  // namespace

void Main(runtime::RunTime& rt) {
  rt.Start();
  const runtime::ParamText area = rt.ParamStr(1);
  const std::string_view name = area.view();
  if (name == "text") Text(rt);
  if (name == "keys") Keys(rt);
  if (name == "sound") Sound(rt);
  if (name == "print") Print(rt);
  if (name == "params") Params(rt);
  if (name == "heap") Heap(rt);
  if (name == "free") Free(rt);
  if (name == "video") Video(rt);
  // No area, or one that returned: the end without Halt.
}

}  // namespace probe
