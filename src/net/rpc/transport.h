#pragma once

#include "base/context.h"
#include "net/http.h"
#include "net/rpc/message.h"

namespace cv::rpc {

class Inbox;

struct Request {
  rpc::Packet Packet;

  /// For a subscribe call: where the notifications go once the peer has agreed.
  std::shared_ptr<rpc::Inbox> Inbox;

  /// Over HTTP: lines that replace the transport's own.
  net::Headers Header;
};

/// Takes a client's requests to its peer. Any number of threads may use one at a time.
class Transport {
 public:
  virtual ~Transport() = default;

  /// Sends a request and waits for its answers: none for a notification, exactly one for a call,
  /// and for a batch all that arrived together.
  virtual Result<std::vector<Message>> Exchange(const Context& context, const Request& request) = 0;

  virtual bool SupportsSubscriptions() const = 0;
  virtual void SetHeader(const std::string& /*key*/, const std::string& /*value*/) {}
  virtual void Close() {}
};

}  // namespace cv::rpc
