#include "runtime/text_stream.h"

#include "pc/dos.h"

namespace runtime {

void TextStream::Rewrite() {
  if (!have_buffer_) {
    // The buffer lives in DOS memory so that DOS can take it from there.
    pc::Regs r;
    r.ax = 0x4800;
    r.bx = kBufferBytes / 16;
    run_time_.DosCall(r);
    if (r.carry()) {
      error_code_ = r.ax;
      return;
    }
    buffer_ = pc::FarAddr{r.ax, 0};
    have_buffer_ = true;
  }
  // The name goes to DOS as ASCIIZ text, through the buffer.
  pc::Bus& bus = run_time_.bus();
  uint16_t i = 0;
  for (; i < name_.size(); ++i) bus.WriteByte(buffer_ + i, static_cast<uint8_t>(name_[i]));
  bus.WriteByte(buffer_ + i, 0);
  pc::Regs r;
  r.ax = 0x3C00;
  r.cx = 0;
  r.ds = buffer_.segment;
  r.dx = buffer_.offset;
  run_time_.DosCall(r);
  used_ = 0;
  if (r.carry()) {
    error_code_ = r.ax;
    open_ = false;
    return;
  }
  handle_ = r.ax;
  open_ = true;
  error_code_ = 0;
  pc::Regs info;
  info.ax = 0x4400;
  info.bx = handle_;
  run_time_.DosCall(info);
  device_ = !info.carry() && (info.dx & pc::dos::kInfoIsDevice) != 0;
}

void TextStream::Put(uint8_t byte) {
  run_time_.bus().WriteByte(buffer_ + used_, byte);
  if (++used_ == kBufferBytes) Flush();
}

void TextStream::Write(std::string_view text) {
  for (char c : text) {
    if (error_code_ != 0 || !open_) return;
    Put(static_cast<uint8_t>(c));
  }
}

void TextStream::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
  if (device_) Flush();
}

void TextStream::Flush() {
  if (error_code_ != 0 || !open_ || used_ == 0) {
    used_ = 0;
    return;
  }
  pc::Regs r;
  r.ax = 0x4000;
  r.bx = handle_;
  r.cx = used_;
  r.ds = buffer_.segment;
  r.dx = buffer_.offset;
  run_time_.DosCall(r);
  used_ = 0;
  // DOS's count of bytes written is not compared with the count asked for.
  if (r.carry()) error_code_ = r.ax;
}

}  // namespace runtime
