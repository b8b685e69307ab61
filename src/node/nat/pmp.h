#pragma once

#include <span>

#include "node/nat/interface.h"

// NAT-PMP (RFC 6886).
namespace cv::nat {

/// The router at an IPv4 address. Nothing is sent before the first request.
InterfacePtr NewPMP(in_addr gateway);

/// Guesses that each private IPv4 network among `addresses` has a router at its first address.
std::vector<IP> PotentialGateways(std::span<const netutil::Prefix> addresses);

/// The first of this host's potential gateways that answers within a second, or null.
InterfacePtr DiscoverPMP(const Context& context);

}  // namespace cv::nat
