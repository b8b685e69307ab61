/*
 * Keeps networks as parsed prefixes and tests an address against them one after another, so a
 * lookup takes time in proportion to the list. The two built-in lists are constructed by the first
 * call that asks for them and then shared by reference.
 */
#include "node/netutil/netlist.h"

#include <algorithm>

#include "base/text.h"

namespace cv::netutil {

Netlist::Netlist(std::initializer_list<std::string_view> prefixes) {
  for (const std::string_view prefix : prefixes) {
    Add(prefix);
  }
}

void Netlist::Add(std::string_view prefix) {
  const std::optional<Prefix> parsed = Prefix::Parse(prefix);
  if (!parsed) {
    Panic("invalid network prefix " + Quote(prefix));
  }
  prefixes_.push_back(*parsed);
}

bool Netlist::Contains(const IP& ip) const {
  // An empty list contains no address, as no prefix is there to match.
  return std::ranges::any_of(prefixes_, [&](const Prefix& prefix) { return prefix.Contains(ip); });
}

const Netlist& Special4() {
  // Initialised once, even if several threads arrive together.
  static const Netlist list = {
      "0.0.0.0/8",      "192.0.0.0/29",       "192.0.0.9/32",    "192.0.0.170/32",
      "192.0.0.171/32", "192.0.2.0/24",       "192.31.196.0/24", "192.52.193.0/24",
      "192.88.99.0/24", "192.175.48.0/24",    "198.18.0.0/15",   "198.51.100.0/24",
      "203.0.113.0/24", "255.255.255.255/32",
  };
  return list;
}

const Netlist& Special6() {
  static const Netlist list = {
      "100::/64",     "2001::/32",       "2001:1::1/128", "2001:2::/48",
      "2001:3::/32",  "2001:4:112::/48", "2001:5::/32",   "2001:10::/28",
      "2001:20::/28", "2001:db8::/32",   "2002::/16",
  };
  return list;
}

}  // namespace cv::netutil
