#pragma once

#include "codec/abi/abi.h"
#include "deployer/broadcaster/broadcaster.h"
#include "deployer/scripts/deploy_cvchain.h"
#include "script/host.h"

namespace cv::eth {
class Client;
}

namespace cv::deployer::cvcm {

/// Fails unless the contracts manager's interface takes the call that deploys a chain and tells of
/// it in an event that the tool can find, as a bundle's manager may not.
Status CheckManagerInterface(const abi::ABI& manager);

/// What a call of the manager's `deploy` hands it, as `manager` reads `call`; none if `call` calls
/// another function. `CvcmProxy` is left zero: the call's target is the manager.
Result<std::optional<scripts::DeployCVChainInput>> DeployInputOf(const abi::ABI& manager,
                                                                 ByteView call);

/// A chain's contracts, as the manager's `Deployed` event gives them.
struct DeployedChain {
  scripts::DeployCVChainOutput Output;
  Hash Block;  ///< Of the event, in which the contracts were made.
};

/// Who sends the call, and from where on L1.
struct Caller {
  Address Deployer;
  uint64_t Nonce = 0;      ///< That which the broadcaster gives the stage's first transaction.
  uint64_t MinedUpTo = 0;  ///< The highest block of the run's receipts, which the call builds on.
};

/// Deploys one chain's contracts by one transaction to the contracts manager on L1, whose interface
/// is taken from `artifacts`. The transaction is sent only if a call of it at the latest block, at
/// or after `caller.MinedUpTo`, succeeds, and the manager holds code there. If the call fails and
/// L1 has the manager's `Deployed` event for this chain from the deployer, the chain is there
/// already, and its addresses are the event's; otherwise nothing is sent, and the error gives the
/// call's failure. The broadcaster's queue must be empty; it reads the receipt again within the
/// stage's `checks`. After a failure of the transaction it may have been sent all the same.
Result<DeployedChain> DeployCVChainRaw(const Context& context, const StageChecks& checks,
                                       eth::Client& l1, Broadcaster& broadcaster,
                                       const Caller& caller, const script::StatDirFs& artifacts,
                                       const scripts::DeployCVChainInput& input);

/// The same call in `host`, as a rehearsal of the one above: has the manager there deploy the
/// chain, and hooks the call's transaction to `broadcaster` with the gas that it used. Where the
/// host has no manager, as for a published release, which is on L1 alone, the node runs the call at
/// its latest block and measures it; a chain that L1 has from this deployer already needs no
/// transaction. Fails as the call does, with its reason.
Result<scripts::DeployCVChainOutput> RehearseCVChainRaw(const Context& context, eth::Client& l1,
                                                        script::Host& host,
                                                        Broadcaster& broadcaster,
                                                        const Caller& caller,
                                                        const script::StatDirFs& artifacts,
                                                        const scripts::DeployCVChainInput& input);

}  // namespace cv::deployer::cvcm
