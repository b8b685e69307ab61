#pragma once

#include "chain/config.h"
#include "chain/receipt.h"
#include "chain/transaction.h"

namespace cv::chain {

/// What receipts take from the block that holds them.
struct BlockInfo {
  cv::Hash Hash;
  uint64_t Number = 0;
  uint64_t Time = 0;
  std::optional<BigInt> BaseFee;
  std::optional<BigInt> BlobGasPrice;
};

/// Fills in the fields that the binary forms leave out, given one transaction for each receipt.
/// If the L1 fee parameters cannot be read, the other fields have been filled all the same.
Status DeriveFields(Receipts& receipts, const ChainConfig& config, const BlockInfo& block,
                    const Transactions& txs);

}  // namespace cv::chain
