#pragma once

#include "net/eth/client.h"

namespace cv::deployer {

/// The node to which a live deployment goes.
struct L1Node {
  std::shared_ptr<eth::Client> Client;
  BigInt ChainID;  ///< As the node reports it.
};

Result<L1Node> ConnectL1(const Context& context, const std::string& url);

/// The context for one request to the node, so that a reply that never comes ends the run.
Context ForRequest(const Context& context);

/// How often a check after a stage asks the node again, where an answer that contradicts a receipt
/// may only be stale, as from a replica behind a balancer that has not seen the block yet.
inline constexpr int kCheckAttempts = 6;

/// The pause before the check's next attempt (the first has the number zero).
Duration CheckPause(int attempt);

/// Fails unless the header hashes to what the node says, as one with unknown fields doesn't.
Result<chain::Header> VerifiedLatestHeader(const Context& context, eth::Client& client);

/// Fails unless the node's head has the fields that Cancun adds to a header: the deployment
/// scripts run by its rules, and what they create fails on a node of an earlier fork.
Status CheckCancun(const Context& context, eth::Client& client);

}  // namespace cv::deployer
