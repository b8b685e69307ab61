#pragma once

#include "base/duration.h"

namespace cv::rpc {

/// The limits of a server of JSON-RPC over HTTP.
struct HTTPTimeouts {
  Duration ReadTimeout{};
  Duration ReadHeaderTimeout{};
  Duration WriteTimeout{};
  Duration IdleTimeout{};

  bool operator==(const HTTPTimeouts&) const = default;
};

inline constexpr HTTPTimeouts DefaultHTTPTimeouts = {
    .ReadTimeout = std::chrono::seconds(30),
    .ReadHeaderTimeout = std::chrono::seconds(30),
    .WriteTimeout = std::chrono::seconds(30),
    .IdleTimeout = std::chrono::seconds(120),
};

}  // namespace cv::rpc
