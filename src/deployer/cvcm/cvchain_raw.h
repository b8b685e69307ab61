#pragma once

#include "deployer/broadcaster/broadcaster.h"
#include "deployer/cvcm/chain_output.h"
#include "deployer/cvcm/recorded_deploy.h"
#include "script/host.h"

namespace cv::eth {
class Client;
}

namespace cv::deployer::cvcm {

/// Who sends the call, and from where on L1.
struct Caller {
  Address Deployer;
  uint64_t Nonce = 0;      ///< That which the broadcaster gives the stage's first transaction.
  uint64_t MinedUpTo = 0;  ///< The highest block of the run's receipts, which the call builds on.
  /// What the deployer did for the work directory as its account tells it, which may hold the
  /// call.
  AccountRecord Recorded;
};

/// Deploys one chain's contracts by one transaction to the contracts manager on L1, whose interface
/// is taken from `artifacts`. A chain that a call in `caller.Recorded` made, as its receipt tells
/// (`RecordedDeployment`), is there already, and nothing is tried or sent. Otherwise the
/// transaction is sent only if a call of it at the latest block, at or after `caller.MinedUpTo`,
/// succeeds, and the manager holds code there. If the call fails and
/// L1 has the manager's `Deployed` event for this chain from the deployer, the chain is there
/// already, and its addresses are the event's; otherwise nothing is sent, and the error gives the
/// call's failure. The broadcaster's queue must be empty; it reads the receipt again within the
/// stage's `checks`. After a failure of the transaction it may have been sent all the same.
Result<DeployedChain> DeployCVChainRaw(const Context& context, const StageChecks& checks,
                                       eth::Client& l1, Broadcaster& broadcaster,
                                       const Caller& caller, const script::StatDirFs& artifacts,
                                       const scripts::DeployCVChainInput& input);

}  // namespace cv::deployer::cvcm
