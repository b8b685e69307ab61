#pragma once

#include <thread>

#include "net/rpc/inbox.h"

namespace cv::rpc {

/// A subscription to a peer's notifications. Destruction unsubscribes.
class ClientSubscription {
 public:
  /// Forwards the inbox on a thread of its own. `tell_peer` runs there too, when the
  /// subscription ends while its connection lasts.
  ClientSubscription(std::shared_ptr<Inbox> inbox, std::function<void()> tell_peer);
  ~ClientSubscription() { Unsubscribe(); }

  /// Gives, once, why the subscription ended by itself: success if the client was closed.
  /// `Unsubscribe` closes the channel.
  Channel<Status>& Err() { return err_; }

  /// Ends the subscription, and returns once the peer has been told. May be repeated.
  void Unsubscribe();

 private:
  const std::shared_ptr<Inbox> inbox_;
  Channel<Status> err_{1};
  std::once_flag unsubscribed_;
  std::jthread forwarder_;
};

}  // namespace cv::rpc
