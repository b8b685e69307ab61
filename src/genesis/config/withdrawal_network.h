#pragma once

#include <string>

#include "base/hash.h"
#include "base/json/value.h"

namespace cv::genesis {

/// Where a fee vault sends its withdrawals: "remote" (to L1, number 0) or "local" (number 1).
struct WithdrawalNetwork {
  std::string Name;

  /// Any other number gives its decimal text, which is not valid.
  static WithdrawalNetwork FromUint8(uint8_t number);

  bool Valid() const { return Name == "remote" || Name == "local"; }
  uint8_t ToUint8() const { return Name == "remote" ? 0 : 1; }
  Hash ToABI() const { return U256ToHash(ToUint8()); }

  std::string MarshalText() const { return Name; }

  /// Reads a valid name or its number.
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const WithdrawalNetwork&) const = default;
};

}  // namespace cv::genesis
