#pragma once

#include "net/eth/client.h"

namespace cv::deployer {

/// The node to which a live deployment goes.
struct L1Node {
  std::shared_ptr<eth::Client> Client;
  BigInt ChainID;  ///< As the node reports it.
};

Result<L1Node> ConnectL1(const Context& context, const std::string& url);

/// Fails unless the node's head has the fields that Cancun adds to a header: the deployment
/// scripts run by its rules, and what they create fails on a node of an earlier fork.
Status CheckCancun(const Context& context, eth::Client& client);

}  // namespace cv::deployer
