#include "node/netutil/ip.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>

#include "base/bytes.h"
#include "base/defer.h"
#include "base/text.h"

namespace cv::netutil {
namespace {

constexpr uint8_t kV4Mapped[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

size_t BitLength(const IP& ip) { return ip.ToV4() ? 32 : 128; }

in_addr AddressOf(const sockaddr* v4_socket) {
  return reinterpret_cast<const sockaddr_in*>(v4_socket)->sin_addr;
}

}  // namespace

IP IP::FromV4(in_addr address) {
  IP ip;
  std::memcpy(std::ranges::copy(kV4Mapped, ip.Octets.data()).out, &address, sizeof(address));
  return ip;
}

std::optional<IP> IP::Parse(const std::string& text) {
  if (in_addr v4 = {}; inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    return FromV4(v4);
  }
  IP ip;
  return inet_pton(AF_INET6, text.c_str(), ip.Octets.data()) == 1 ? std::optional(ip)
                                                                  : std::nullopt;
}

std::optional<in_addr> IP::ToV4() const {
  if (!HasPrefix(Octets, kV4Mapped)) {
    return std::nullopt;
  }
  in_addr address = {};
  std::memcpy(&address, &Octets[sizeof(kV4Mapped)], sizeof(address));
  return address;
}

std::string IP::String() const {
  char text[INET6_ADDRSTRLEN];
  const std::optional<in_addr> v4 = ToV4();
  return v4 ? inet_ntop(AF_INET, &*v4, text, sizeof(text))
            : inet_ntop(AF_INET6, Octets.data(), text, sizeof(text));
}

std::optional<Prefix> Prefix::Parse(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, "/");
  if (parts.size() != 2) {
    return std::nullopt;
  }
  const std::optional<IP> address = IP::Parse(std::string(parts[0]));
  const std::optional<size_t> bits = ParseInteger<size_t>(parts[1]);
  if (!address || !bits || *bits > BitLength(*address)) {
    return std::nullopt;
  }
  return Prefix{*address, *bits};
}

IP Prefix::Network() const {
  IP network = Address;
  for (size_t bit = 0; bit + Bits < BitLength(Address); ++bit) {
    network.Octets[network.Octets.size() - 1 - bit / 8] &= ~(1 << (bit % 8));
  }
  return network;
}

bool Prefix::Contains(const IP& ip) const { return Prefix{ip, Bits}.Network() == Network(); }

Result<std::vector<Prefix>> InterfaceAddresses() {
  ifaddrs* first = nullptr;
  if (getifaddrs(&first) < 0) {
    return SystemError("list network interfaces", errno);
  }
  const Defer release([&] { freeifaddrs(first); });

  std::vector<Prefix> addresses;
  for (const ifaddrs* next = first; next != nullptr; next = next->ifa_next) {
    if (next->ifa_addr != nullptr && next->ifa_addr->sa_family == AF_INET) {
      const size_t bits = std::popcount(AddressOf(next->ifa_netmask).s_addr);
      addresses.push_back({IP::FromV4(AddressOf(next->ifa_addr)), bits});
    }
  }
  return addresses;
}

Result<IP> ResolveV4(const std::string& host) {
  const addrinfo hints = {.ai_family = AF_INET, .ai_socktype = SOCK_DGRAM};
  addrinfo* found = nullptr;
  if (const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found); code != 0) {
    return Errorf("lookup {}: {}", host, gai_strerror(code));
  }
  const Defer release([&] { freeaddrinfo(found); });
  return IP::FromV4(AddressOf(found->ai_addr));
}

}  // namespace cv::netutil
