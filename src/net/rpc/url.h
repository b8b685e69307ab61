#pragma once

#include <optional>
#include <string>

#include "base/result.h"

namespace cv::rpc {

/// The scheme of a node's address, in lower case. Empty for a plain path.
std::string SchemeOf(std::string_view address);

/// A "ws" or "wss" URL, taken apart.
struct WebSocketURL {
  std::string Public;  ///< The whole URL without its credentials.
  std::string Server;  ///< The "http" or "https" URL of the host.
  std::string Host;    ///< With the port, if one is given.
  std::string Target;  ///< The path and the query.
  std::optional<std::string> Authorization;

  static Result<WebSocketURL> Parse(std::string_view text);
};

}  // namespace cv::rpc
