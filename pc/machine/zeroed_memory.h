// The machine's memory: bytes the system hands over zeroed, so that pages
// the program never touches are never made (a megabyte of PC, a few pages of
// which a run uses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace pc::machine {

class ZeroedMemory {
 public:
  explicit ZeroedMemory(size_t size)
      : data_(static_cast<uint8_t*>(std::calloc(size, 1))), size_(size) {
    if (data_ == nullptr) throw std::bad_alloc();
  }
  ~ZeroedMemory() { std::free(data_); }
  ZeroedMemory(const ZeroedMemory&) = delete;
  ZeroedMemory& operator=(const ZeroedMemory&) = delete;

  uint8_t& operator[](size_t i) { return data_[i]; }
  const uint8_t& operator[](size_t i) const { return data_[i]; }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  uint8_t* begin() { return data_; }
  uint8_t* end() { return data_ + size_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_;
  size_t size_;
};

}  // namespace pc::machine
