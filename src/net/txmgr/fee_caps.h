#pragma once

#include "base/big_int.h"

namespace cv::txmgr {

/// What a transaction offers for a unit of gas: the tip, and the most in all (its fee cap).
struct FeeCaps {
  BigInt Tip;
  BigInt Fee;

  bool operator==(const FeeCaps&) const = default;
};

}  // namespace cv::txmgr
