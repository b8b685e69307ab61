#pragma once

#include "base/address.h"
#include "base/hash.h"
#include "evm/world/code.h"

namespace cv::evm {

/// What a frame runs, for whom and with what.
struct Contract {
  cv::Address CallerAddress;
  cv::Address Address;   ///< The account that the code acts for.
  cv::Address CodeAddr;  ///< The account that the code was read from.
  evm::Code Code;
  Hash CodeHash;  ///< Zero for the init code of a CREATE.
  ByteView Input;
  U256 Value;
  bool IsDeployment = false;
};

}  // namespace cv::evm
