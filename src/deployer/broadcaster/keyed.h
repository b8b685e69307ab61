#pragma once

#include "base/log/logger.h"
#include "deployer/broadcaster/account.h"
#include "deployer/broadcaster/broadcaster.h"
#include "deployer/signer.h"
#include "net/eth/interfaces.h"

namespace cv::deployer {

inline constexpr FixedError ErrNotSent{"not sent, because an earlier transaction failed"};

struct KeyedBroadcasterOpts {
  log::Logger Logger;
  BigInt ChainID;
  std::shared_ptr<eth::Backend> Client;
  SignerFn Signer;
  Address From;
  /// The nonce of the first transaction, until a stage begins: the account's count that the
  /// scripts run from.
  uint64_t FirstNonce = 0;
  /// The account of `From` on `Client`; empty for a new one.
  std::shared_ptr<deployer::Account> Account;
};

/// A broadcaster that sends real transactions, each with the nonce that the script host gave its
/// record. All are in flight together, and all are awaited whatever becomes of the others. A
/// transaction fails if it isn't mined, if it reverts, or if it creates a contract elsewhere than
/// it did in the script host. A record that meets the transaction that the work directory's record
/// holds at its nonce is that transaction, which is not signed again. Records may be hooked from
/// any thread.
Result<std::unique_ptr<Broadcaster>> NewKeyedBroadcaster(const KeyedBroadcasterOpts& options);

}  // namespace cv::deployer
