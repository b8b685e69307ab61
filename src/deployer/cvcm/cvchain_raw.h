#pragma once

#include "deployer/broadcaster/broadcaster.h"
#include "deployer/cvcm/cvchain.h"
#include "net/eth/interfaces.h"

namespace cv::deployer::cvcm {

/// Deploys one chain's contracts by one transaction to the contracts manager on L1, whose interface
/// is taken from `artifacts`. The broadcaster's queue must be empty. After a failure the
/// transaction may have been sent all the same.
Result<DeployCVChainOutput> DeployCVChainRaw(const Context& context, eth::Backend& l1,
                                             Broadcaster& broadcaster, const Address& deployer,
                                             const script::StatDirFs& artifacts,
                                             const DeployCVChainInput& input);

}  // namespace cv::deployer::cvcm
