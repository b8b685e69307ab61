#pragma once

#include "deployer/broadcaster/keyed.h"
#include "deployer/cvcm/cvchain_raw.h"

namespace cv::deployer::cvcm {

/// The call of `DeployCVChainRaw` in `host`, as a rehearsal of it: has the manager there deploy the
/// chain, and hooks the call's transaction to `broadcaster` with the gas that it used. Where the
/// host has no manager, as for a published release, which is on L1 alone, the node runs the call at
/// its latest block and measures it; a chain that L1 has from this deployer already needs no
/// transaction, nor does one that a call in `caller.Recorded` made. Fails as the call does, with
/// its reason.
Result<scripts::DeployCVChainOutput> RehearseCVChainRaw(const Context& context, eth::Client& l1,
                                                        script::Host& host,
                                                        KeyedBroadcaster& broadcaster,
                                                        const Caller& caller,
                                                        const script::StatDirFs& artifacts,
                                                        const scripts::DeployCVChainInput& input);

}  // namespace cv::deployer::cvcm
