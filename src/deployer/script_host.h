#pragma once

#include "deployer/broadcaster/broadcaster.h"
#include "script/host.h"

namespace cv::deployer {

/// A host with cheatcodes, in which `deployer` sends and `broadcaster` hears of it. The broadcaster
/// must outlive the host. A record that the broadcaster won't send takes no nonce of `deployer`.
/// Scripts stop when `context` ends. `chain` is where their contracts go, as errors name it.
Result<std::unique_ptr<script::Host>> DefaultScriptHost(
    const Context& context, Broadcaster& broadcaster, const log::Logger& logger,
    const script::StatDirFs& artifacts, uint64_t starting_nonce, const Address& deployer,
    std::string chain = "L1");

}  // namespace cv::deployer
