#pragma once

#include "chain/alloc.h"

namespace cv::state {
class StateDB;
}

namespace cv::script {

/// A set of accounts, in JSON as Forge dumps it: an object keyed by address.
struct ForgeAllocs {
  chain::GenesisAlloc Accounts;

  /// All accounts of a committed state whose address is known.
  static Result<ForgeAllocs> FromState(const state::StateDB& state);

  void MarshalJSON(json::Writer& writer) const { Accounts.MarshalJSON(writer); }

  /// Stricter than the reader of a genesis allocation: all numbers and slots are hex with "0x".
  /// A missing or null balance is zero, and private keys are ignored. A failure leaves the set as
  /// it was.
  Status UnmarshalJSON(const json::Value& value);

  bool operator==(const ForgeAllocs&) const = default;
};

}  // namespace cv::script
