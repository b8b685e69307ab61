#pragma once

#include "node/netutil/ip.h"

namespace cv::netutil {

/// A list of networks.
class Netlist {
 public:
  Netlist(std::initializer_list<std::string_view> prefixes = {});

  /// For built-in lists: anything but CIDR notation ends the process.
  void Add(std::string_view prefix);

  bool Contains(const IP& ip) const;

 private:
  std::vector<Prefix> prefixes_;
};

// The networks that are set aside for special purposes.
const Netlist& Special4();
const Netlist& Special6();

}  // namespace cv::netutil
