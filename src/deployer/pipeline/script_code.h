#pragma once

#include "deployer/broadcaster/broadcaster.h"
#include "deployer/pipeline/env.h"

namespace cv::deployer::pipeline {

/// Fails, naming the first address, unless every contract that `results` created holds on L1 the
/// code that it has in the script host. Does nothing for the genesis strategy.
Status ExpectScriptCodeOnL1(const Env& env, std::span<const BroadcastResult> results);

}  // namespace cv::deployer::pipeline
