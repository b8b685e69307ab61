#pragma once

#include "base/hex.h"

namespace cv {

/// Strictly reads what `Bytes2Hex` writes: pairs of digits, of either case, without a prefix.
inline Result<Bytes> DecodeBareHex(std::string_view digits) {
  return hex::Decode("0x" + std::string(digits));
}

}  // namespace cv
