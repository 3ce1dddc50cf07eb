#include "orderform/printer_channel.h"

#include "pc/dos.h"

namespace orderform {

void OpenPrinterChannel(runtime::RunTime& run_time, runtime::TextStream& stream) {
  stream.Assign(kPrinterDevice);
  stream.Rewrite();
  // Without an open handle there is no device word to change; asking anyway
  // would reach whatever handle the stream's default names (the console).
  if (!stream.is_open()) return;
  pc::Regs get;
  get.ax = 0x4400;
  get.bx = stream.handle();
  run_time.DosCall(get);
  pc::Regs set;
  set.ax = 0x4401;
  set.bx = stream.handle();
  // Raw mode in the low byte; the high byte must be 0 when the word is set.
  set.dx = static_cast<uint16_t>((get.dx | pc::dos::kInfoRawMode) & 0x00FF);
  run_time.DosCall(set);
}

}  // namespace orderform
