#pragma once

#include "base/mutex.h"
#include "net/rpc/connection.h"
#include "net/rpc/turn.h"

namespace cv::rpc {

/// Keeps one connection open for all requests. A request that cannot be written opens a new one
/// and is written once more; one that was written is never repeated. A request that gets no whole
/// answer, because its connection broke or no new one could be opened, fails as one over HTTP
/// does, as a failure that may pass.
class StreamTransport final : public Transport {
 public:
  /// Takes over a connection that `connect` has made.
  StreamTransport(Clock& clock, std::shared_ptr<Codec> codec, Connector connect, Serving serving);
  ~StreamTransport() override { Close(); }

  Result<std::vector<Message>> Exchange(const Context& context, const Request& request) override;
  bool SupportsSubscriptions() const override { return true; }

  /// Fails all requests with `ErrClientQuit`, and waits for the calls that are being served.
  void Close() override;

 private:
  Result<std::shared_ptr<Connection>> Current();

  /// The connection to use in place of `broken`, which another request may have opened already.
  Result<std::shared_ptr<Connection>> Replace(const Context& context, Connection& broken);
  Result<std::shared_ptr<Codec>> Redial(const Context& context);

  const Context open_;
  const Connector connect_;
  const Serving serving_;
  Turn reconnecting_;

  Mutex mutex_;
  /// The last is the current one; those before it have ended, but may still be serving calls.
  std::vector<std::shared_ptr<Connection>> connections_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::rpc
