#pragma once

#include "base/address.h"
#include "crypto/kzg.h"
#include "net/txmgr/fee_caps.h"

namespace cv::txmgr {

/// A transaction as a caller asks for it, without fees, nonce and signature.
struct TxCandidate {
  Bytes TxData;
  std::vector<kzg::Blob> Blobs;
  std::optional<Address> To;  ///< Absent for a contract creation, which can carry no blobs.
  uint64_t GasLimit = 0;      ///< Zero to have it estimated.
  std::optional<BigInt> Value;

  /// The nonce to sign with, where the caller decides it. The manager then neither reads the
  /// account's count for it nor checks it: that is the caller's to do.
  std::optional<uint64_t> Nonce;

  /// The fees to sign with, as `TxManager::FeesForNew` gave them, where the caller has checked
  /// what they make the transaction cost at most; otherwise it is priced when it is signed.
  std::optional<FeeCaps> Fees;

  /// Takes the nonce after that of the transaction signed last, even if that one has failed, and so
  /// can't be mined in its place.
  bool FollowsLast = false;
};

}  // namespace cv::txmgr
