#pragma once

#include "chain/access_list.h"
#include "evm/evm.h"

namespace cv::statetest {

/// A transaction whose sender is known. It borrows its byte strings and lists.
struct Message {
  Address From;
  std::optional<Address> To;
  uint64_t Nonce = 0;
  uint64_t GasLimit = 0;
  BigInt Value;
  ByteView Data;
  std::optional<std::span<const chain::AccessTuple>> AccessList;

  bool DynamicFee = false;  ///< Otherwise both caps are the gas price.
  BigInt GasFeeCap;
  BigInt GasTipCap;

  std::optional<std::vector<Hash>> BlobHashes;
  BigInt BlobFeeCap;
};

/// Applies a whole transaction to the EVM's state: checks, gas purchase, execution, refund and fee.
/// Fails if the transaction is invalid, and then changes nothing. The execution runs `repeat`
/// times, of which all but the last are undone.
Status ApplyMessage(evm::EVM& evm, const Message& message, int repeat);

}  // namespace cv::statetest
