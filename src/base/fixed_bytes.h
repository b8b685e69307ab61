#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <string>

#include "base/big_int.h"
#include "base/bytes.h"
#include "base/hex.h"

namespace cv {

/// A plain value of exactly `N` bytes, zero by default, written in documents as "0x" and hex.
/// Each meaning gets a type of its own: `struct Bloom : FixedBytes<256> {};`.
template <size_t N>
class FixedBytes {
 public:
  static constexpr size_t kSize = N;

  // Being a range of bytes, it converts to `ByteView` and `ByteSpan`.
  static constexpr size_t size() { return N; }
  constexpr uint8_t* data() { return bytes_.data(); }
  constexpr const uint8_t* data() const { return bytes_.data(); }
  constexpr uint8_t* begin() { return data(); }
  constexpr const uint8_t* begin() const { return data(); }
  constexpr uint8_t* end() { return data() + N; }
  constexpr const uint8_t* end() const { return data() + N; }
  constexpr uint8_t& operator[](size_t index) { return bytes_[index]; }
  constexpr const uint8_t& operator[](size_t index) const { return bytes_[index]; }

  /// Copies `bytes`, cropped from the left, over the end of the value.
  constexpr void SetBytes(ByteView bytes) {
    std::ranges::copy_backward(bytes.last(std::min(bytes.size(), N)), end());
  }

  constexpr bool IsZero() const { return *this == FixedBytes(); }
  BigInt Big() const { return BigInt::FromBytes(*this); }
  std::string MarshalText() const { return hex::Encode(*this); }
  std::string Hex() const { return MarshalText(); }
  std::string String() const { return MarshalText(); }

  friend constexpr bool operator==(const FixedBytes& a, const FixedBytes& b) {
    // A direct call is what makes the compiler compare whole words inline.
    return std::is_constant_evaluated() ? a.bytes_ == b.bytes_
                                        : __builtin_memcmp(a.data(), b.data(), N) == 0;
  }

  friend std::strong_ordering operator<=>(const FixedBytes& a, const FixedBytes& b) {
    if constexpr (N >= 8) {
      // The first word nearly always decides, which saves a call for each step down a sorted map.
      const auto order = LoadBigEndian<uint64_t>(a.data()) <=> LoadBigEndian<uint64_t>(b.data());
      if (order != 0) {
        return order;
      }
    }
    return Compare(a, b);
  }

  /// Mixes whole words inline, where Abseil would call its routine for long strings.
  template <class State>
  friend State AbslHashValue(State state, const FixedBytes& value) {
#pragma GCC unroll 4
    for (size_t i = 0; i < N / 8; ++i) {
      state = State::combine(std::move(state), LoadLittleEndian<uint64_t>(value.data() + 8 * i));
    }
    if constexpr (N % 8 == 0) {
      return state;
    } else {
      uint64_t rest = 0;
      std::memcpy(&rest, value.end() - N % 8, N % 8);
      return State::combine(std::move(state), rest);
    }
  }

 private:
  std::array<uint8_t, N> bytes_{};
};

template <class T>
concept ByteArray = std::derived_from<T, FixedBytes<T::kSize>>;

/// `bytes` right-aligned in a `T`: cropped from the left, or with zeros in front.
template <ByteArray T>
constexpr T BytesTo(ByteView bytes) {
  T value;
  value.SetBytes(bytes);
  return value;
}

}  // namespace cv
