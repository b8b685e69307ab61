#pragma once

#include "net/rpc/codec.h"
#include "net/rpc/options.h"

namespace cv::rpc {

/// Connects to a "ws" or "wss" URL, whose credentials become Basic authorization.
/// `options.HTTPClient` must be set; it sees to proxies and TLS.
///
/// The connection pings its peer after 30 seconds without a message of its own, or, while calls
/// await their answers, without one of the peer's; and it breaks if no pong follows within another
/// 30. So a peer that stops answering is let go of, and the next call connects anew. These times
/// are those of the context's clock.
Result<std::shared_ptr<Codec>> ConnectWebSocket(const Context& context, std::string_view url,
                                                const ClientOptions& options);

}  // namespace cv::rpc
