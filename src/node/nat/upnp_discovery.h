#pragma once

#include "node/nat/interface.h"

namespace cv::nat {

/// The first connection service that has NAT enabled, of the device of version 1 or 2 whose
/// description is at `location`, or null.
InterfacePtr ProbeDevice(const Context& context, const std::string& location, int version);

/// A UPnP gateway of version 1 or 2 on the local network that has NAT enabled, or null. Devices get
/// two seconds to announce themselves, which the context cannot cut short.
InterfacePtr DiscoverUPnP(const Context& context);

}  // namespace cv::nat
