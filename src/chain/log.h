#pragma once

#include "base/address.h"
#include "base/hash.h"
#include "base/record.h"

namespace cv::chain {

/// An event that a contract emitted. Only the first three fields are part of the consensus.
struct Log {
  cv::Address Address;
  std::vector<Hash> Topics;
  Bytes Data;

  uint64_t BlockNumber = 0;
  Hash TxHash;
  uint64_t TxIndex = 0;
  Hash BlockHash;
  uint64_t Index = 0;    ///< Among the logs of the block.
  bool Removed = false;  ///< By a reorganisation of the chain.

  bool operator==(const Log&) const = default;
};

CV_RECORD(Log, CV_CAMEL_FIELD(Address).Required(), CV_CAMEL_FIELD(Topics).Required(),
          CV_CAMEL_FIELD(Data).Required(),
          CV_CAMEL_FIELD(BlockNumber).As<HexForm>().SkipNull().NoRLP(),
          CV_FIELD(TxHash, "transactionHash").Required().NoRLP(),
          CV_FIELD(TxIndex, "transactionIndex").As<HexForm>().SkipNull().NoRLP(),
          CV_CAMEL_FIELD(BlockHash).SkipNull().NoRLP(),
          CV_FIELD(Index, "logIndex").As<HexForm>().SkipNull().NoRLP(),
          CV_CAMEL_FIELD(Removed).NoRLP());

}  // namespace cv::chain
