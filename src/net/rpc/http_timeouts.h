#pragma once

#include <optional>

#include "base/context.h"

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

/// The time that a call under this context may take; `server` holds the limits of the HTTP server
/// that received it, if one did. Absent if there is no limit.
std::optional<Duration> ContextRequestTimeout(const Context& context,
                                              const HTTPTimeouts& server = {});

}  // namespace cv::rpc
