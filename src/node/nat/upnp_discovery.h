#pragma once

#include "node/nat/interface.h"

namespace cv::nat {

/// A UPnP gateway of version 1 or 2 on the local network that has NAT enabled, or null. Devices get
/// two seconds to announce themselves, which the context cannot cut short.
InterfacePtr DiscoverUPnP(const Context& context);

}  // namespace cv::nat
