/*
 * Queues decoded values between the connection and the subscriber, counting each from `Put` until
 * its delivery succeeds.
 */
#include "net/rpc/inbox.h"

namespace cv::rpc {

void Inbox::Put(const json::Value& value) {
  Result<Delivery> delivery = decode_(value);
  if (!delivery) {
    End(delivery.error());
  } else if (++held_ > kMaxClientSubscriptionBuffer) {
    End(ErrSubscriptionQueueOverflow);
  } else {
    values_.TrySend(std::move(*delivery));
  }
}

void Inbox::Disconnect(Error reason) {
  // Cleared before the end is signalled, so whoever that wakes already finds `IsConnected` false.
  connected_ = false;
  End(std::move(reason));
}

Error Inbox::Forward() {
  while (!HasEnded()) {
    const Result<Delivery> deliver = values_.Receive(open_);
    const Status passed = deliver ? (*deliver)(open_) : deliver.error();
    if (passed) {
      --held_;
    } else {
      End(passed.error());
    }
  }

  values_.Close();
  while (values_.TryReceive()) {
  }
  // The first reason given, which may differ from the failure that stopped the loop.
  return open_.Cause().error();
}

}  // namespace cv::rpc
