// Arbitrary-precision unsigned integer for exact reference values in tests.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace calc {

// The value is held in 32-bit limbs, least significant first, with no zero limb at the top; zero
// is the empty vector. IsZero, BitLength and the comparisons rely on that single form, so an
// operator that builds limbs has to end with Trim.
class BigUint {
 public:
  BigUint() = default;
  explicit BigUint(std::uint64_t value) {
    // 2^32 becomes {0, 1}; zero pushes nothing and stays empty.
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  bool IsZero() const { return limbs_.empty(); }

  // Full limbs below the top one count 32 bits each, then the top one is counted bit by bit: {0,
  // 1} gives 32 + 1 = 33. Zero has length 0.
  int BitLength() const {
    if (limbs_.empty()) return 0;
    int bits = 32 * static_cast<int>(limbs_.size() - 1);
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }

  // Takes the two lowest limbs, so a larger value comes out modulo 2^64.
  std::uint64_t ToU64() const {
    std::uint64_t out = 0;
    for (std::size_t i = std::min<std::size_t>(limbs_.size(), 2); i-- > 0;) {
      out = (out << 32) | limbs_[i];
    }
    return out;
  }

  // Whole limbs of zeros go in first, then each limb moves by the remaining 0 to 31 bits. 1 << 33
  // gives one zero limb and then 1 << 1, so {0, 2}. The count must not be negative.
  friend BigUint operator<<(const BigUint& a, int bits) {
    if (a.IsZero()) return a;
    BigUint out;
    out.limbs_.reserve(a.limbs_.size() + static_cast<std::size_t>(bits / 32) + 1);
    out.limbs_.assign(static_cast<std::size_t>(bits / 32), 0);
    std::uint64_t carry = 0;
    for (std::uint32_t limb : a.limbs_) {
      // The shift leaves the low bits % 32 bits empty and the carry is no wider than that, so OR
      // adds it without a clash.
      const std::uint64_t wide = (std::uint64_t{limb} << (bits % 32)) | carry;
      out.limbs_.push_back(static_cast<std::uint32_t>(wide));
      carry = wide >> 32;
    }
    out.limbs_.push_back(static_cast<std::uint32_t>(carry));
    out.Trim();
    return out;
  }

  friend BigUint operator+(const BigUint& a, const BigUint& b) {
    BigUint out;
    out.limbs_.reserve(std::max(a.limbs_.size(), b.limbs_.size()) + 1);
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < std::max(a.limbs_.size(), b.limbs_.size()); ++i) {
      carry += std::uint64_t{a.Limb(i)} + b.Limb(i);
      out.limbs_.push_back(static_cast<std::uint32_t>(carry));
      carry >>= 32;
    }
    out.limbs_.push_back(static_cast<std::uint32_t>(carry));
    out.Trim();
    return out;
  }

  // Requires a >= b.
  friend BigUint operator-(const BigUint& a, const BigUint& b) {
    BigUint out;
    out.limbs_.reserve(a.limbs_.size());
    // Borrowing example: 2^32 - 1 is {0, 1} - {1}. The low digit is -1, becomes 0xFFFFFFFF and
    // borrows; the next is 1 - 0 - 1 = 0 and is trimmed.
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::int64_t digit = std::int64_t{a.Limb(i)} - b.Limb(i) - borrow;
      borrow = digit < 0 ? 1 : 0;
      if (digit < 0) digit += std::int64_t{1} << 32;
      out.limbs_.push_back(static_cast<std::uint32_t>(digit));
    }
    out.Trim();
    return out;
  }

  friend BigUint operator*(const BigUint& a, const BigUint& b) {
    BigUint out;
    out.limbs_.assign(a.limbs_.size() + b.limbs_.size() + 1, 0);
    for (std::size_t i = 0; i < a.limbs_.size(); ++i) {
      std::uint64_t carry = 0;
      for (std::size_t j = 0; j < b.limbs_.size(); ++j) {
        // Cannot overflow: (2^32 - 1)^2 + 2 * (2^32 - 1) is exactly 2^64 - 1.
        carry += std::uint64_t{a.limbs_[i]} * b.limbs_[j] + out.limbs_[i + j];
        out.limbs_[i + j] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
      }
      // A plain store is enough, as earlier rows ended one limb lower.
      out.limbs_[i + b.limbs_.size()] = static_cast<std::uint32_t>(carry);
    }
    out.Trim();
    return out;
  }

  // Floor division by a small divisor.
  friend BigUint operator/(const BigUint& a, std::uint32_t divisor) {
    BigUint out = a;
    std::uint64_t remainder = 0;
    for (std::size_t i = out.limbs_.size(); i-- > 0;) {
      // The remainder is below the divisor, so each quotient digit fits in 32 bits. The divisor
      // must not be zero.
      const std::uint64_t current = (remainder << 32) | out.limbs_[i];
      out.limbs_[i] = static_cast<std::uint32_t>(current / divisor);
      remainder = current % divisor;
    }
    out.Trim();
    return out;
  }

  // Floor of a / 2^bits.
  friend BigUint operator>>(const BigUint& a, int bits) {
    BigUint out;
    out.limbs_.reserve(a.limbs_.size());
    // A shift past the top limb skips everything and gives zero.
    const std::size_t skip = static_cast<std::size_t>(bits / 32);
    for (std::size_t i = skip; i < a.limbs_.size(); ++i) {
      std::uint64_t wide = a.limbs_[i] >> (bits % 32);
      if (bits % 32 != 0) wide |= std::uint64_t{a.Limb(i + 1)} << (32 - bits % 32);
      out.limbs_.push_back(static_cast<std::uint32_t>(wide));
    }
    out.Trim();
    return out;
  }

  friend std::strong_ordering operator<=>(const BigUint& a, const BigUint& b) {
    // More limbs means a larger value only because top limbs are never zero.
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() <=> b.limbs_.size();
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] <=> b.limbs_[i];
    }
    return std::strong_ordering::equal;
  }
  friend bool operator==(const BigUint& a, const BigUint& b) { return a.limbs_ == b.limbs_; }

 private:
  // Reads as zero beyond the top, which lets loops walk operands of different lengths together.
  std::uint32_t Limb(std::size_t i) const { return i < limbs_.size() ? limbs_[i] : 0; }
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }

  std::vector<std::uint32_t> limbs_;
};

}  // namespace calc
