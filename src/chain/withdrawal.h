#pragma once

#include "base/address.h"
#include "base/record.h"

namespace cv::chain {

/// A validator's withdrawal from the beacon chain (EIP-4895).
struct Withdrawal {
  uint64_t Index = 0;
  uint64_t Validator = 0;
  cv::Address Address;
  uint64_t Amount = 0;  ///< In gwei.

  bool operator==(const Withdrawal&) const = default;
};

CV_RECORD(Withdrawal, CV_CAMEL_FIELD(Index).As<HexForm>().SkipNull(),
          CV_FIELD(Validator, "validatorIndex").As<HexForm>().SkipNull(),
          CV_CAMEL_FIELD(Address).SkipNull(), CV_CAMEL_FIELD(Amount).As<HexForm>().SkipNull());

using Withdrawals = std::vector<Withdrawal>;

Result<Bytes> EncodeIndex(const Withdrawals& withdrawals, size_t index);

/// An estimate of the bytes of memory that the list takes.
inline size_t Size(const Withdrawals& withdrawals) { return 48 * withdrawals.size(); }

}  // namespace cv::chain
