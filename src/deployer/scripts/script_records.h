#pragma once

#include "script/binder/operation.h"
#include "script/host.h"

/// The typed boundary to the deployment scripts. A wrapper leaves the script's effects in the host,
/// even after a failure, but neither the script nor its records.
namespace cv::deployer::scripts {

/// What every input record answers besides its getters.
struct ScriptInput {
  static std::vector<script::Operation<ScriptInput>> Operations();
};

CV_RECORD(ScriptInput);

/// What every output record answers besides its getters and its setter.
struct ScriptOutput {
  static std::vector<script::Operation<ScriptOutput>> Operations();
};

CV_RECORD(ScriptOutput);

/// One run of a deployment script takes an address each for its input, its output and itself.
inline constexpr uint64_t kAddressesPerRun = 3;

}  // namespace cv::deployer::scripts
