#pragma once

#include "base/context.h"
#include "chain/block_ref.h"

// What a rollup configuration asks of the nodes that it is checked against.
namespace cv::rollup {

class L1Client {
 public:
  virtual ~L1Client() = default;

  virtual Result<BigInt> ChainID(const Context& context) = 0;
  virtual Result<chain::L1BlockRef> L1BlockRefByNumber(const Context& context, uint64_t number) = 0;
};

class L2Client {
 public:
  virtual ~L2Client() = default;

  virtual Result<BigInt> ChainID(const Context& context) = 0;
  virtual Result<chain::L2BlockRef> L2BlockRefByNumber(const Context& context, uint64_t number) = 0;
};

}  // namespace cv::rollup
