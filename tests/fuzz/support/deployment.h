#pragma once

#include "deployer/state/state.h"

namespace cv::fuzz {

/// A deployment of one chain that has run to its end.
deployer::State SampleState();

/// The same intent, with an override for each key of the deploy config.
deployer::Intent SampleIntentWithOverrides();

/// Builds the documents of each chain as `inspect` does, but of any allocations: no small input
/// holds the thousands of predeploys that it would ask for.
void Inspect(const deployer::State& state, const chain::GenesisAlloc& alloc);

}  // namespace cv::fuzz
