/*
 * DOS and BIOS services for the host programs, each a set of registers handed to an interrupt or
 * to a pc wrapper. ParamName fills the name that ReadWholeFile and WriteWholeFile open, and
 * RunChild starts another program. Pointers of the program's own go through Near, which pairs the
 * PSP's segment with the low 16 bits of the address, so the data must lie in that segment.
 * Failures come back as false, 0 or DOS's error code.
 */
#include "testing/dos_host_io.h"

#include "pc/bios.h"
#include "pc/bios_data_area.h"
#include "pc/dos.h"
#include "pc/psp.h"

namespace testing_dos {
namespace {

// DOS function 4Bh's parameter block: environment (0: a copy of ours), the
// command tail and the two FCBs, as far pointers.
struct ExecBlock {
  uint16_t environment = 0;
  uint16_t tail_offset = 0;
  uint16_t tail_segment = 0;
  // 5Ch and 6Ch are the PSP's two default FCBs; RunChild fills in the segment.
  uint16_t fcb1_offset = 0x5C;
  uint16_t fcb1_segment = 0;
  uint16_t fcb2_offset = 0x6C;
  uint16_t fcb2_segment = 0;
} __attribute__((packed));

void CloseFile(runtime::RunTime& run_time, uint16_t handle) {
  pc::Regs r;
  r.set_ah(0x3E);
  r.bx = handle;
  run_time.DosCall(r);
}

}  // namespace

pc::FarAddr Near(runtime::RunTime& run_time, const void* p) {
  return pc::FarAddr{pc::dos::GetPsp(run_time.bus()),
                     static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p))};
}

bool ParamName(runtime::RunTime& run_time, int index, FileName& name) {
  const runtime::ParamText text = run_time.ParamStr(index);
  // The closing zero needs a place too: of the 80 characters, a name may use 79.
  if (text.empty() || text.size() >= name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) name[i] = text[i];
  name[text.size()] = 0;
  return true;
}

uint16_t ReadWholeFile(runtime::RunTime& run_time, const FileName& name,
                       std::span<uint8_t> buffer) {
  pc::Regs r;
  r.ax = 0x3D00;
  const pc::FarAddr at = Near(run_time, name.data());
  r.ds = at.segment;
  r.dx = at.offset;
  run_time.DosCall(r);
  // With carry set, AX holds an error code, not a handle, so there is nothing to close.
  if (r.carry()) return 0;
  const uint16_t handle = r.ax;
  r = pc::Regs{};
  r.set_ah(0x3F);
  r.bx = handle;
  r.cx = static_cast<uint16_t>(buffer.size());
  const pc::FarAddr into = Near(run_time, buffer.data());
  r.ds = into.segment;
  r.dx = into.offset;
  run_time.DosCall(r);
  // A failed read still reaches the close below. A file longer than the buffer is cut at its size.
  const uint16_t length = r.carry() ? 0 : r.ax;
  CloseFile(run_time, handle);
  return length;
}

bool WriteWholeFile(runtime::RunTime& run_time, const FileName& name,
                    std::span<const FilePiece> pieces) {
  const pc::dos::Result created = pc::dos::Create(run_time.bus(), Near(run_time, name.data()), 0);
  if (!created.ok) return false;
  bool whole = true;
  for (const FilePiece& piece : pieces) {
    // DOS takes a write of zero bytes as a request to set the file's size at the current position.
    if (piece.bytes == 0) continue;
    const pc::dos::Result written =
        pc::dos::Write(run_time.bus(), created.value, piece.at, piece.bytes);
    // A full disk gives a short count without an error, so the count is compared as well.
    whole = whole && written.ok && written.value == piece.bytes;
  }
  CloseFile(run_time, created.value);
  return whole;
}

void SetMode(pc::Bus& bus, uint8_t mode, uint8_t rows) {
  // The scan lines of the next mode set stay with the adapter: 350 for the
  // 8 x 8 font to give 43 rows, the VGA's 400 otherwise (50 rows with it).
  pc::Regs r;
  // This must precede the mode set, which applies it: 350 / 8 gives 43 whole rows, 400 / 8 gives
  // 50.
  r.ax = rows == 43 ? 0x1201 : 0x1202;
  r.set_bl(0x30);
  bus.Int(0x10, r);
  pc::bios::SetVideoMode(bus, mode);
  if (rows > 25) {
    r = pc::Regs{};
    r.ax = 0x1112;  // the 8 x 8 font
    bus.Int(0x10, r);
  }
}

uint8_t ScreenRows(pc::Bus& bus) {
  return pc::bios::IsEgaOrBetter(bus)
             ? static_cast<uint8_t>(bus.ReadByte(pc::bda::At(pc::bda::kRowsMinusOne)) + 1)
             : 25;
}

uint16_t RunChild(runtime::RunTime& run_time, const char* path, const uint8_t* tail) {
  static uint8_t command_tail[pc::psp::kTailMax + 2];
  static ExecBlock block;
  // The length counts the text without its carriage return: "AB" becomes 2, 'A', 'B', 0Dh. A
  // longer tail is cut, which keeps the return inside the array.
  const uint8_t length = tail[0] < pc::psp::kTailMax - 1 ? tail[0] : pc::psp::kTailMax - 1;
  command_tail[0] = length;
  for (uint8_t i = 0; i < length; ++i) command_tail[1 + i] = tail[1 + i];
  command_tail[1 + length] = 0x0D;
  const uint16_t segment = pc::dos::GetPsp(run_time.bus());
  block = ExecBlock{};
  block.tail_offset = Near(run_time, command_tail).offset;
  block.tail_segment = segment;
  block.fcb1_segment = segment;
  block.fcb2_segment = segment;
  pc::Regs r;
  r.ax = 0x4B00;
  r.ds = segment;
  r.dx = Near(run_time, path).offset;
  r.es = segment;
  r.bx = Near(run_time, &block).offset;
  static_cast<dos::RealModeBus&>(run_time.bus()).RunProgram(r);
  // AX is an error only with carry set. The child's exit code is not returned here; function 4Dh
  // fetches it.
  return r.carry() ? r.ax : 0;
}

}  // namespace testing_dos
