// Text of a fixed capacity, as the programs' texts are: at most N characters,
// kept in place, never allocated. Storing more keeps the first N.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace runtime {

template <size_t N>
class FixedText {
 public:
  FixedText() = default;
  FixedText(std::string_view text) { assign(text); }  // NOLINT: texts convert freely

  void assign(std::string_view text) {
    length_ = 0;
    append(text);
  }
  void append(std::string_view text) {
    for (char c : text) push_back(c);
  }
  void push_back(char c) {
    if (length_ < N) chars_[length_++] = c;
  }
  // Removes `count` characters from `index` on, as far as there are any.
  void erase(size_t index, size_t count) {
    if (index >= length_) return;
    if (count > length_ - index) count = length_ - index;
    for (size_t i = index; i + count < length_; ++i) chars_[i] = chars_[i + count];
    length_ -= count;
  }
  void clear() { length_ = 0; }

  std::string_view view() const { return std::string_view(chars_.data(), length_); }
  operator std::string_view() const { return view(); }  // NOLINT
  size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  static constexpr size_t capacity() { return N; }
  char operator[](size_t i) const { return chars_[i]; }
  char& operator[](size_t i) { return chars_[i]; }

  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  std::array<char, N> chars_{};
  size_t length_ = 0;
};

}  // namespace runtime
