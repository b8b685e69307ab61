#pragma once

#include "base/log/logger.h"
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
  /// The count of `From` that the scripts run from, if they do: nothing is sent while the node's
  /// count is another.
  std::optional<uint64_t> FirstNonce;
};

/// A broadcaster that sends real transactions, with nonces in the order of its queue. All are in
/// flight together, and all are awaited whatever becomes of the others. A transaction fails if it
/// isn't mined, if it reverts, or if it creates a contract elsewhere than it did in the script
/// host. Records may be hooked from any thread.
Result<std::unique_ptr<Broadcaster>> NewKeyedBroadcaster(const KeyedBroadcasterOpts& options);

}  // namespace cv::deployer
