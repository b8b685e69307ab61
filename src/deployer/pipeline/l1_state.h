#pragma once

#include "deployer/pipeline/env.h"

// The L1 host's accounts on their way to and from the state.
namespace cv::deployer::pipeline {

/// Makes a fresh host what it would be had it run the recorded stages itself. In a live deployment
/// the deployer keeps the nonce it has, which is the node's.
Status RestoreL1State(const Env& env, const Intent& intent, const State& state);

/// Lays the stored accounts over the host's, but for the deployer's nonce, which stays the host's.
Status ImportL1State(const Env& env, const State& state);

/// Stores the host's accounts.
Status DumpL1State(const Env& env, State& state);

}  // namespace cv::deployer::pipeline
