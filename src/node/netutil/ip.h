#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "base/result.h"

namespace cv::netutil {

/// An address of either version, "::" by default. IPv4 is held in its IPv4-mapped form.
struct IP {
  std::array<uint8_t, 16> Octets{};

  static IP FromV4(in_addr address);
  static std::optional<IP> Parse(const std::string& text);

  std::optional<in_addr> ToV4() const;
  std::string String() const;

  bool operator==(const IP&) const = default;
};

/// An address and the network that it lies in.
struct Prefix {
  IP Address;
  size_t Bits = 0;  ///< Counted within the address's own version.

  /// Reads CIDR notation, such as "10.1.2.3/8".
  static std::optional<Prefix> Parse(std::string_view text);

  /// The lowest address of the network.
  IP Network() const;
  bool Contains(const IP& ip) const;
};

/// The IPv4 addresses of this host's network interfaces.
Result<std::vector<Prefix>> InterfaceAddresses();

Result<IP> ResolveV4(const std::string& host);

}  // namespace cv::netutil
