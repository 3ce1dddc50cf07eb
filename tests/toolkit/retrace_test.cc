// On a plain colour adapter every cell the toolkit touches waits for the
// retrace; on an EGA or VGA none does. A small fake bus plays the adapter.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "toolkit/toolkit.h"

namespace {

class FakeAdapterBus final : public pc::Bus {
 public:
  explicit FakeAdapterBus(bool ega) : ega_(ega), memory_(0x100000) {}

  void Int(uint8_t vector, pc::Regs& r) override {
    if (vector != 0x10) return;  // no mouse driver, nothing else asked
    if (r.ah() == 0x0F) {
      r.ax = 0x5003;  // 80 columns, mode 3
      r.bx = 0;
    } else if (r.ah() == 0x12 && ega_) {
      r.set_bl(3);
    }
  }
  uint8_t ReadByte(pc::FarAddr at) override { return memory_[Linear(at)]; }
  void WriteByte(pc::FarAddr at, uint8_t value) override { memory_[Linear(at)] = value; }
  uint16_t ReadWord(pc::FarAddr at) override {
    return static_cast<uint16_t>(ReadByte(at) | ReadByte(at + 1) << 8);
  }
  void WriteWord(pc::FarAddr at, uint16_t value) override {
    WriteByte(at, static_cast<uint8_t>(value));
    WriteByte(at + 1, static_cast<uint8_t>(value >> 8));
  }
  // The status port: display enable and retrace take turns at every read.
  uint8_t In(uint16_t port) override {
    if (port != 0x3DA) return 0xFF;
    ++status_reads_;
    return static_cast<uint8_t>(status_reads_ & 1);
  }
  void Out(uint16_t, uint8_t) override {}
  pc::InterruptHandler* HookVector(uint8_t, pc::InterruptHandler*) override { return nullptr; }
  [[noreturn]] void Exit(uint8_t) override { std::abort(); }

  int status_reads_ = 0;

 private:
  static uint32_t Linear(pc::FarAddr at) {
    return (static_cast<uint32_t>(at.segment) * 16 + at.offset) & 0xFFFFF;
  }
  bool ega_;
  std::vector<uint8_t> memory_;
};

int StatusReadsForTwoCells(bool ega) {
  FakeAdapterBus bus(ega);
  std::array<std::byte, 16> heap{};
  runtime::RunTime run_time(bus, heap);
  toolkit::Toolkit tk(run_time);
  tk.Start();
  tk.PutText(1, 1, "ab");
  EXPECT_EQ(bus.ReadByte(pc::FarAddr{0xB800, 2}), 'b');
  EXPECT_EQ(tk.waits_for_retrace(), !ega);
  return bus.status_reads_;
}

TEST(Retrace, PlainColourAdapterWaitsForEveryCell) {
  EXPECT_GE(StatusReadsForTwoCells(false), 2 * 2);
}

TEST(Retrace, EgaOrBetterDoesNotWait) {
  EXPECT_EQ(StatusReadsForTwoCells(true), 0);
}

}  // namespace
