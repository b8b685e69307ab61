#pragma once

#include "net/http.h"

namespace cv::rpc {

/// May add lines to the header of a request or a handshake. Its failure stops the request.
using HTTPAuth = std::function<Status(net::Headers&)>;

/// Makes the identifiers of served subscriptions. Several threads may call it at once.
using IDGenerator = std::function<std::string()>;

/// How much one batch from the peer may ask for. Zero means no limit.
struct BatchLimits {
  size_t Items = 0;
  size_t ResponseBytes = 0;
};

struct ClientOptions {
  /// Makes HTTP requests, and the connections under WebSocket. Null for one of the client's own.
  std::shared_ptr<net::HTTPClient> HTTPClient;
  net::Headers Headers;
  HTTPAuth Auth;

  /// The longest WebSocket message that is read. Negative for 32 MiB, zero for no limit.
  int64_t WSMessageSizeLimit = -1;

  IDGenerator IDGen;  ///< Empty for random identifiers.
  BatchLimits Batch;
};

}  // namespace cv::rpc
