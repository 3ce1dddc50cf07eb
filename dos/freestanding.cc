// What the compiler expects from a C and C++ run-time library that the DOS
// build does not have: the memory functions it calls for copies and
// initialisations, the 64-bit division helpers a 32-bit target needs, and the
// pure-virtual trap. The system's libgcc is 32-bit protected-mode code, so it
// cannot be linked into a real-mode program.
#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* dst, const void* src, size_t n) {
  void* d = dst;
  asm volatile("addr32 rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
  return dst;
}

void* memmove(void* dst, const void* src, size_t n) {
  if (dst <= src || static_cast<const char*>(src) + n <= dst) return memcpy(dst, src, n);
  // Overlapping with the destination above: copy downwards.
  void* d = static_cast<char*>(dst) + n - 1;
  const void* s = static_cast<const char*>(src) + n - 1;
  asm volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
  return dst;
}

void* memset(void* dst, int value, size_t n) {
  void* d = dst;
  asm volatile("addr32 rep stosb" : "+D"(d), "+c"(n) : "a"(value) : "memory");
  return dst;
}

int memcmp(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* block, int value, size_t n) {
  const auto* p = static_cast<const unsigned char*>(block);
  for (size_t i = 0; i < n; ++i) {
    if (p[i] == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p + i);
  }
  return nullptr;
}

size_t strlen(const char* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

// Unsigned 64-bit division by shifting and subtracting; `remainder` may be null.
uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  if (divisor == 0) __builtin_trap();
  uint64_t quotient = 0;
  uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    rest = (rest << 1) | ((dividend >> bit) & 1);
    if (rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t{1} << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}

uint64_t __udivdi3(uint64_t a, uint64_t b) {
  return __udivmoddi4(a, b, nullptr);
}

uint64_t __umoddi3(uint64_t a, uint64_t b) {
  uint64_t rest = 0;
  __udivmoddi4(a, b, &rest);
  return rest;
}

// Signed: the quotient truncates towards zero, the remainder takes the
// dividend's sign.
int64_t __divdi3(int64_t a, int64_t b) {
  const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  const uint64_t q = __udivmoddi4(ua, ub, nullptr);
  return (a < 0) != (b < 0) ? static_cast<int64_t>(0 - q) : static_cast<int64_t>(q);
}

int64_t __moddi3(int64_t a, int64_t b) {
  const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(b) : static_cast<uint64_t>(b);
  uint64_t r = 0;
  __udivmoddi4(ua, ub, &r);
  return a < 0 ? static_cast<int64_t>(0 - r) : static_cast<int64_t>(r);
}

int __popcountsi2(uint32_t value) {
  int count = 0;
  for (; value != 0; value &= value - 1) ++count;
  return count;
}

int __popcountdi2(uint64_t value) {
  return __popcountsi2(static_cast<uint32_t>(value)) +
         __popcountsi2(static_cast<uint32_t>(value >> 32));
}

// A call through an unfinished object's vtable: a programming error.
void __cxa_pure_virtual() {
  __builtin_trap();
}

}  // extern "C"

// The library's report of a checked access out of range (string_view::substr
// past the end). Without exceptions there is nobody to catch it.
namespace std {
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) {
  __builtin_trap();
}
}  // namespace std
