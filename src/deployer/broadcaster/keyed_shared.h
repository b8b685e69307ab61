#pragma once

#include "base/log/logger.h"
#include "base/mutex.h"
#include "deployer/broadcaster/account.h"
#include "deployer/broadcaster/keyed.h"
#include "net/txmgr/manager.h"

// What the live broadcaster's sources share, beside its header.
namespace cv::deployer {

/// What the broadcaster and its rehearsals share: the account, the node and the manager that
/// sends, and what the node was found to take for one transaction.
struct KeyedBroadcaster::Shared {
  log::Logger Logger;
  BigInt ChainID;
  std::shared_ptr<eth::Client> Client;
  std::shared_ptr<deployer::Account> Account;
  std::unique_ptr<txmgr::TxManager> Manager;

  Mutex CapMutex;
  /// Whether the node caps transactions of its own; unknown until first needed.
  std::optional<std::optional<uint64_t>> TxGasCap ABSL_GUARDED_BY(CapMutex);
};

/// A record handed to the manager, and the nonce that its transaction got if it was signed.
struct KeyedBroadcaster::Reply {
  std::shared_future<txmgr::SendResponse> Response;
  std::optional<uint64_t> Nonce;
};

}  // namespace cv::deployer
