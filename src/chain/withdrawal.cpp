#include "chain/withdrawal.h"

#include "codec/rlp/encode.h"

namespace cv::chain {

Result<Bytes> EncodeIndex(const Withdrawals& withdrawals, size_t index) {
  return rlp::EncodeToBytes(withdrawals[index]);
}

}  // namespace cv::chain
