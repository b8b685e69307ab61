#pragma once

#include "net/rpc/codec.h"
#include "net/rpc/options.h"

namespace cv::rpc {

/// Connects to a "ws" or "wss" URL, whose credentials become Basic authorization.
/// `options.HTTPClient` must be set; it sees to proxies and TLS.
///
/// The connection pings its peer after 30 seconds without a message of its own, and breaks if no
/// pong follows within another 30. These times are those of the context's clock.
Result<std::shared_ptr<Codec>> ConnectWebSocket(const Context& context, std::string_view url,
                                                const ClientOptions& options);

}  // namespace cv::rpc
