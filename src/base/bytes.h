#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

namespace cv {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using ByteSpan = std::span<uint8_t>;

inline ByteView AsBytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline std::string_view AsText(ByteView bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline Bytes CopyBytes(ByteView bytes) { return {bytes.begin(), bytes.end()}; }

inline bool Equal(ByteView a, ByteView b) { return AsText(a) == AsText(b); }

/// Lexicographic order.
inline std::strong_ordering Compare(ByteView a, ByteView b) { return AsText(a) <=> AsText(b); }

inline bool HasPrefix(ByteView bytes, ByteView prefix) {
  return AsText(bytes).starts_with(AsText(prefix));
}

inline void Append(Bytes& out, ByteView bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

template <class... Parts>
Bytes Concat(const Parts&... parts) {
  Bytes out;
  out.reserve((ByteView(parts).size() + ...));
  (Append(out, parts), ...);
  return out;
}

/// Zero-fills `bytes` to `length`. Longer input is kept whole.
Bytes LeftPadBytes(ByteView bytes, size_t length);
Bytes RightPadBytes(ByteView bytes, size_t length);

ByteView TrimLeftZeroes(ByteView bytes);
ByteView TrimRightZeroes(ByteView bytes);

static_assert(std::endian::native == std::endian::little);

template <std::unsigned_integral T>
constexpr T ByteSwap(T value) {
  if constexpr (sizeof(T) == 8) {
    return __builtin_bswap64(value);
  } else {
    return static_cast<T>(__builtin_bswap32(value) >> (32 - 8 * sizeof(T)));
  }
}

template <std::unsigned_integral T>
T LoadLittleEndian(const uint8_t* in) {
  T value;
  std::memcpy(&value, in, sizeof(T));
  return value;
}

template <std::unsigned_integral T>
T LoadBigEndian(const uint8_t* in) {
  return ByteSwap(LoadLittleEndian<T>(in));
}

template <std::unsigned_integral T>
void StoreLittleEndian(uint8_t* out, T value) {
  std::memcpy(out, &value, sizeof(T));
}

template <std::unsigned_integral T>
void StoreBigEndian(uint8_t* out, T value) {
  StoreLittleEndian(out, ByteSwap(value));
}

template <std::unsigned_integral T>
void AppendBigEndian(Bytes& out, T value) {
  out.resize(out.size() + sizeof(T));
  StoreBigEndian(out.data() + out.size() - sizeof(T), value);
}

}  // namespace cv
