/*
 * Forwards an inbox on a thread until it ends, tells the peer if the connection still lasts, and
 * reports any reason other than `Unsubscribe`.
 */
#include "net/rpc/client_subscription.h"

namespace cv::rpc {
namespace {

constexpr FixedError ErrUnsubscribed{"unsubscribed"};

}  // namespace

ClientSubscription::ClientSubscription(std::shared_ptr<Inbox> inbox,
                                       std::function<void()> tell_peer)
    : inbox_(std::move(inbox)), forwarder_([this, tell_peer = std::move(tell_peer)] {
        const Error reason = inbox_->Forward();
        if (inbox_->IsConnected()) {
          tell_peer();
        }
        if (reason != ErrUnsubscribed) {
          err_.TrySend(reason == ErrClientQuit ? Status() : reason);
        }
      }) {}

void ClientSubscription::Unsubscribe() {
  std::call_once(unsubscribed_, [&] {
    // The inbox must end first, or the join could wait forever. The channel closes last, because
    // the thread may still send to it.
    inbox_->End(ErrUnsubscribed);
    forwarder_.join();
    err_.Close();
  });
}

}  // namespace cv::rpc
