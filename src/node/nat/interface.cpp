#include "node/nat/interface.h"

#include <algorithm>
#include <utility>

namespace cv::nat {

Status CheckPorts(const Mapping& mapping) {
  for (const int port : {mapping.ExternalPort, mapping.InternalPort}) {
    if (!std::in_range<uint16_t>(port)) {
      return Errorf("invalid port {}", port);
    }
  }
  return {};
}

Result<uint32_t> LeaseSeconds(Duration lifetime) {
  if (lifetime < Duration::zero()) {
    return Error("lifetime must not be negative");
  }
  const int64_t least = lifetime > Duration::zero() ? 1 : 0;
  const int64_t seconds = lifetime / std::chrono::seconds(1);
  return static_cast<uint32_t>(std::clamp<int64_t>(seconds, least, UINT32_MAX));
}

}  // namespace cv::nat
