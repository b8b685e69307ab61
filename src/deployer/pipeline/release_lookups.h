#pragma once

#include "deployer/state/state.h"
#include "net/eth/client.h"

namespace cv::deployer::pipeline {

/// Whether the MIPS contract and its oracle are asked for even if they are known.
enum class Singletons { kIfMissing, kAlways };

/// Reads from L1 the addresses of a release's implementations that `record` lacks, by way of one
/// chain that uses them. The look-ups run at once, and those that succeed count even if others
/// fail. With nothing to look up it makes no request.
Status SetImplementationAddresses(const Context& context, eth::Client& client,
                                  std::string_view release, const ChainDeployment& chain,
                                  Singletons singletons, ImplementationsDeployment& record);

}  // namespace cv::deployer::pipeline
