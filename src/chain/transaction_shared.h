#pragma once

#include <atomic>

#include "chain/cached.h"
#include "chain/transaction.h"

namespace cv::chain {

/// What the copies of a transaction have in common. For the files that implement `Transaction`.
struct Transaction::Shared {
  struct Recovered {
    std::shared_ptr<const Signer> By;
    Address From;
  };

  TxData Inner;
  std::optional<uint64_t> DepositNonce;

  Cached<cv::Hash> Hash;
  Cached<uint64_t> Size;
  Cached<Recovered> Sender;
  Cached<chain::RollupCostData> CostData;

  Cached<std::shared_ptr<const TransactionConditional>> Conditional;
  std::atomic<bool> Rejected = false;
};

}  // namespace cv::chain
