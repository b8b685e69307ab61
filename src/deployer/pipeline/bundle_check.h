#pragma once

#include "deployer/pipeline/env.h"
#include "deployer/state/intent.h"
#include "deployer/state/state.h"

namespace cv::deployer::pipeline {

/// Fails unless the bundles hold every contract that the stages still to run will load, so that a
/// bundle that lacks one is refused before the first transaction rather than halfway.
Status CheckBundles(const Env& env, const Intent& intent, const State& state);

}  // namespace cv::deployer::pipeline
