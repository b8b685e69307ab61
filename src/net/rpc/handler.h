#pragma once

#include "base/log/logger.h"
#include "base/mutex.h"
#include "base/thread_group.h"
#include "net/rpc/service.h"

namespace cv::rpc {

/// How a client serves its peer, on whichever connection.
struct Serving {
  std::shared_ptr<const ServiceRegistry> Services;
  IDGenerator IDGen = NewID;
  BatchLimits Batch;
  rpc::Client* Client = nullptr;
};

/// Serves what the peer of one connection sends besides answers. Each packet is served on a thread
/// of its own, and no failure of a call breaks the connection.
class Handler {
 public:
  /// Calls end with `context`, and are answered as timed out at its deadline.
  Handler(const Context& context, std::shared_ptr<Codec> codec, Serving serving,
          log::Logger logger);
  ~Handler() { Close(ErrClientQuit); }

  /// Refuses an empty or overlong batch, none of which may then be looked at.
  bool Admit(const Packet& packet);

  /// Starts to serve the messages, in order. Waits only while very many packets are being served.
  void Serve(Packet calls);

  /// Cancels the running calls.
  void Cancel() { context_.Cancel(); }

  /// Cancels the running calls, waits for them, and ends the served subscriptions.
  void Close(const Error& reason);

 private:
  using Notifiers = std::vector<std::shared_ptr<Notifier>>;

  void Start(std::function<void()> task);
  void Write(const Packet& packet);

  void ServePacket(const Packet& calls);
  std::optional<Message> ServeMessage(const Context& context, const Message& message,
                                      Notifiers& notifiers);
  Result<json::Value> Dispatch(const Context& context, const Message& message,
                               Notifiers& notifiers);
  Result<json::Value> Subscribe(CallInfo call, const Message& message, Notifiers& notifiers);
  Result<bool> Unsubscribe(const std::string& id);
  void Adopt(const Notifiers& notifiers);

  const Context context_;
  const std::shared_ptr<Codec> codec_;
  const Serving serving_;
  const log::Logger logger_;

  Mutex mutex_;
  std::map<std::string, Subscription> subscriptions_ ABSL_GUARDED_BY(mutex_);

  ThreadGroup calls_;
};

}  // namespace cv::rpc
