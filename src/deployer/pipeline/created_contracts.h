#pragma once

#include "deployer/broadcaster/broadcaster.h"
#include "deployer/pipeline/env.h"

namespace cv::deployer::pipeline {

/// Fails, naming the first address, unless L1 shows that every contract that `results` created is
/// the script's: a plain creation's receipt created it at the address that the script used, a
/// CREATE2's address follows from its salt and init code, and L1 holds code at each. The code
/// itself is not compared, as constructors may keep what differs between chains. Does nothing for
/// the genesis strategy.
///
/// The reads do not end with `env.Context`: a stage whose transactions were mined is checked and
/// recorded even when the run is interrupted meanwhile.
Status ExpectCreatedContractsOnL1(const Env& env, std::span<const BroadcastResult> results);

/// Fails unless `address`, where a mined transaction created a contract, holds code on L1: in
/// `block`, that of the transaction, if it is known, else in the latest. An empty answer is asked
/// again for a while before it counts, and a node that can't be read is no verdict: the receipts
/// stand, and a warning says so. `checks` is from `ForChecks`.
Status ExpectCodeAt(const Env& env, const Context& checks, const Address& address,
                    const std::optional<Hash>& block = std::nullopt);

}  // namespace cv::deployer::pipeline
