#pragma once

#include "node/nat/race.h"

namespace cv::nat {

/// Stands for the router that the quickest of `searches` finds. They run once, at the first
/// request, and go on if that request gives up. `what` names what is searched for.
InterfacePtr AutoDiscover(std::string what, std::vector<Search> searches);

/// A router of either protocol. Nothing is sent before the first request.
InterfacePtr Any();

}  // namespace cv::nat
