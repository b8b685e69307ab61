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
/// The reads are bound by `env.Checks` and do not end with `env.Context`: a stage whose
/// transactions were mined is checked and recorded even when the run is interrupted meanwhile.
Status ExpectCreatedContractsOnL1(const Env& env, std::span<const BroadcastResult> results);

/// A contract that a mined transaction of ours created, under the name that an error gives it.
struct CreatedContract {
  std::string Name;  ///< Empty if the address alone names it.
  cv::Address Address;
};

/// Fails, naming the first, unless L1 holds each of `created`, the last of which was made in block
/// `mined_in`, as `ReadCreatedCode` finds. Only answers without code, again and again, fail it; a
/// node that gives no verdict leaves the receipts standing, and a warning says so. `checks` is the
/// context of the stage's checks (`Env::Checks`).
Status ExpectCodeAt(const Env& env, const Context& checks, std::span<const CreatedContract> created,
                    uint64_t mined_in);

}  // namespace cv::deployer::pipeline
