#include "chain/tx_data.h"

namespace cv::chain {

bool IsProtectedV(const BigInt& v) { return v != 0 && v != 1 && v != 27 && v != 28; }

BigInt DeriveChainId(const BigInt& v) {
  if (v == 27 || v == 28) {
    return 0;
  }
  // A V below 35 wraps around to an id that no chain has.
  return v.IsUint64() ? BigInt((v.Uint64() - 35) / 2) : (v - 35) >> 1;
}

}  // namespace cv::chain
