#pragma once

#include "base/log/logger.h"
#include "crypto/keys.h"
#include "deployer/broadcaster/keyed.h"
#include "deployer/l1_node.h"

namespace cv::deployer {

/// The errors of a command that sends to L1 and lacks the node or the key: each names the flag and
/// the variable that give it.
inline Error MissingL1RPCUrl() {
  return Errorf("l1RPCUrl must be specified: give --l1-rpc-url or set L1_RPC_URL");
}
inline Error MissingPrivateKey() {
  return Errorf("private key must be specified: give --private-key or set DEPLOYER_PRIVATE_KEY");
}

/// Who deploys on L1, and where the transactions go.
struct L1Access {
  std::shared_ptr<eth::Client> Client;     ///< Null for the genesis strategy.
  std::unique_ptr<KeyedBroadcaster> Live;  ///< Null for the genesis strategy.
  Address Deployer;
  uint64_t StartingNonce = 0;

  /// What hears of the L1 host's broadcasts: the live broadcaster, or one that sends nothing.
  deployer::Broadcaster& Broadcaster() const;
};

/// Sends nothing, in the name of an account whose key nobody has.
L1Access GenesisL1Access();

/// Sends from the account of `key`. Nothing can be signed unless `chain_id` is the node's.
Result<L1Access> LiveL1Access(const Context& context, const L1Node& node,
                              const crypto::PrivateKey& key, const BigInt& chain_id,
                              const log::Logger& logger);

}  // namespace cv::deployer
