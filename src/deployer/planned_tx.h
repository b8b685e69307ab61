#pragma once

#include <string>

#include "base/address.h"
#include "net/txmgr/fees.h"

namespace cv::deployer {

/// One transaction that a run is to send, as a rehearsal of its stages found it.
struct PlannedTx {
  std::string Stage;
  uint64_t Nonce = 0;
  std::optional<Address> To;  ///< Absent for a contract creation.
  BigInt Value;
  Bytes Data;
  uint64_t GasLimit = 0;
  /// What it is expected to use. More than `GasLimit` only for one that the script host found to
  /// need more than the node takes, until L1 judges it.
  uint64_t GasNeed = 0;
  /// The most that it offers for a unit of gas: the node takes it only from an account that holds
  /// `GasLimit` times this, and `Value`.
  BigInt FeeCap;
  /// The tip and fee cap that it is signed with, at the market of the plan: what L1 runs it with.
  txmgr::FeeCaps Offer;
  bool Signed = false;  ///< An earlier run signed it, and it is still to be mined.
  /// It replaces one that an earlier run signed with less gas than it uses: a new signing, with
  /// `GasLimit`, at fees that the node takes in the earlier one's place.
  bool Replaces = false;

  /// The most that it can cost.
  BigInt MostCost() const { return BigInt(GasLimit) * FeeCap + Value; }
};

}  // namespace cv::deployer
