/*
 * Names a header by its hash and number; a failed hash fails the whole.
 */
#include "chain/block_ref.h"

#include "chain/header.h"

namespace cv::chain {

Result<BlockID> HeaderBlockID(const Header& header) {
  return BlockID{CV_TRY(header.Hash()), header.Number.Uint64()};
}

}  // namespace cv::chain
