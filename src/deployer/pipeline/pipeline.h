#pragma once

#include "deployer/pipeline/env.h"

namespace cv::deployer::pipeline {

/// Runs every stage. After each it sends what the stage broadcast and then writes the state, so a
/// run that stops can be started again with the state last written and a fresh host.
Status ApplyPipeline(const Env& env, const Intent& intent, State& state);

}  // namespace cv::deployer::pipeline
