#include "runtime/text_stream.h"

#include "pc/dos.h"

namespace runtime {

void TextStream::Rewrite() {
  if (!have_buffer_) {
    // The buffer lives in DOS memory so that DOS can take it from there.
    const pc::dos::Result block = pc::dos::Allocate(run_time_.dos(), kBufferBytes / 16);
    if (!block.ok) {
      error_code_ = block.value;
      return;
    }
    buffer_ = pc::FarAddr{block.value, 0};
    have_buffer_ = true;
  }
  // The name goes to DOS as ASCIIZ text, through the buffer.
  pc::Bus& bus = run_time_.bus();
  uint16_t i = 0;
  for (; i < name_.size(); ++i) bus.WriteByte(buffer_ + i, static_cast<uint8_t>(name_[i]));
  bus.WriteByte(buffer_ + i, 0);
  const pc::dos::Result created = pc::dos::Create(run_time_.dos(), buffer_, 0);
  used_ = 0;
  if (!created.ok) {
    error_code_ = created.value;
    open_ = false;
    return;
  }
  handle_ = created.value;
  open_ = true;
  error_code_ = 0;
  const pc::dos::Result info = pc::dos::GetDeviceInfo(run_time_.dos(), handle_);
  device_ = info.ok && (info.value & pc::dos::kInfoIsDevice) != 0;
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
  const pc::dos::Result written = pc::dos::Write(run_time_.dos(), handle_, buffer_, used_);
  used_ = 0;
  // DOS's count of bytes written is not compared with the count asked for.
  if (!written.ok) error_code_ = written.value;
}

}  // namespace runtime
