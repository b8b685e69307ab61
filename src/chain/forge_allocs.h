#pragma once

#include "chain/alloc.h"

namespace cv::chain {

/// A set of accounts, in JSON as Forge dumps it: an object keyed by address.
struct ForgeAllocs {
  GenesisAlloc Accounts;

  void MarshalJSON(json::Writer& writer) const { Accounts.MarshalJSON(writer); }

  /// Stricter than the reader of a genesis allocation: all numbers and slots are hex with "0x".
  /// A missing or null balance is zero, and private keys are ignored. A failure leaves the set as
  /// it was.
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const ForgeAllocs&) const = default;
};

}  // namespace cv::chain
