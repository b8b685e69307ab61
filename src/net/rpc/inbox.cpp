#include "net/rpc/inbox.h"

namespace cv::rpc {

void Inbox::Put(json::Value value) {
  if (++held_ > kMaxClientSubscriptionBuffer) {
    End(ErrSubscriptionQueueOverflow);
  } else {
    values_.TrySend(std::move(value));
  }
}

void Inbox::Disconnect(Error reason) {
  connected_ = false;
  End(std::move(reason));
}

Error Inbox::Forward(const Consumer& consume) {
  while (!HasEnded()) {
    const Result<json::Value> value = values_.Receive(open_);
    const Status passed = value ? consume(open_, *value) : value.error();
    if (passed) {
      --held_;
    } else {
      End(passed.error());
    }
  }

  values_.Close();
  while (values_.TryReceive()) {
  }
  return open_.Cause().error();
}

}  // namespace cv::rpc
