#pragma once

#include "base/mutex.h"
#include "net/rpc/options.h"
#include "net/rpc/transport.h"

namespace cv::rpc {

/// Makes one POST of each request, on the caller's thread.
class HTTPTransport final : public Transport {
 public:
  /// `options.HTTPClient` must be set.
  HTTPTransport(std::string url, const ClientOptions& options);

  Result<std::vector<Message>> Exchange(const Context& context, const Request& request) override;
  bool SupportsSubscriptions() const override { return false; }
  void SetHeader(const std::string& key, const std::string& value) override;

 private:
  Result<std::string> Post(const Context& context, std::string body, const net::Headers& extra);

  const std::string url_;
  const std::shared_ptr<net::HTTPClient> client_;
  const HTTPAuth auth_;

  Mutex mutex_;
  net::Headers headers_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::rpc
