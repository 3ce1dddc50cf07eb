#include "orderform/printer_channel.h"

#include "pc/dos.h"

namespace orderform {

void OpenPrinterChannel(runtime::RunTime& run_time, runtime::TextStream& stream) {
  stream.Assign(kPrinterDevice);
  stream.Rewrite();
  // Without an open handle there is no device word to change; asking anyway
  // would reach whatever handle the stream's default names (the console).
  if (!stream.is_open()) return;
  const pc::dos::Result got = pc::dos::GetDeviceInfo(run_time.dos(), stream.handle());
  const uint16_t info = got.ok ? got.value : 0;
  // Raw mode in the low byte; the high byte must be 0 when the word is set.
  pc::dos::SetDeviceInfo(
      run_time.dos(), stream.handle(),
      static_cast<uint16_t>((info | pc::dos::kInfoRawMode) & pc::dos::kInfoSettable));
}

}  // namespace orderform
