#pragma once

#include <string_view>

#include "base/hex.h"
#include "base/u256.h"

namespace cv {

/// A constant in decimal or "0x" hex digits: `0xFFFFFFFF00000001FFFFFFFF_u256`.
consteval U256 operator""_u256(const char* text) {
  const U256 base = HasHexPrefix(text) ? 16 : 10;
  U256 value;
  for (const char digit : TrimHexPrefix(text)) {
    value = value * base + HexDigit(digit);
  }
  return value;
}

}  // namespace cv
