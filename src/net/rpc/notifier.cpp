/*
 * Carries a subscription's values to the peer as notifications. The method creates the
 * subscription and may push at once, but values queue up until Activate sends them. One mutex
 * guards this state and stays locked during a write, which keeps the values in the order they were
 * pushed.
 */
#include "net/rpc/notifier.h"

#include <algorithm>

#include "base/hex.h"
#include "base/random.h"

namespace cv::rpc {

std::string EncodeID(ByteView bytes) { return hex::EncodeBig(BigInt::FromBytes(bytes)); }

std::string NewID() {
  std::array<uint8_t, 16> bytes{};
  if (!SystemRandom(bytes)) {
    FastRandom fallback(Clock::System().Wall().time_since_epoch().count());
    std::ranges::generate(bytes, fallback);
  }
  return EncodeID(bytes);
}

Notifier::Notifier(std::shared_ptr<Codec> codec, Clock& clock, std::string name_space,
                   IDGenerator new_id)
    : codec_(std::move(codec)),
      background_(clock),
      namespace_(std::move(name_space)),
      new_id_(std::move(new_id)) {}

Subscription Notifier::CreateSubscription() {
  const MutexLock lock(mutex_);
  if (subscription_) {
    Panic("can't create multiple subscriptions with Notifier");
  }
  // TakeSubscription has already reported what there was, so a later subscription would go
  // unnoticed.
  if (call_returned_) {
    Panic("can't create subscription after subscribe call has returned");
  }
  subscription_ = Subscription{.ID = new_id_()};
  // The copy shares its Err channel with the one kept here.
  return *subscription_;
}

Status Notifier::Push(std::string_view id, json::Value value) {
  const MutexLock lock(mutex_);
  if (!subscription_) {
    Panic("can't Notify before subscription is created");
  }
  if (subscription_->ID != id) {
    Panic("Notify with wrong ID");
  }

  if (activated_) {
    return Send(value);
  }
  waiting_.push_back(std::move(value));
  return {};
}

Status Notifier::Send(const json::Value& value) {
  const json::Value params = CV_TRY(json::ToValue(SubscriptionResult{subscription_->ID, value}));
  // Without an ID the message is a notification; the namespace "a" gives the method
  // "a_subscription".
  const Message message{.Method = namespace_ + std::string(kNotificationSuffix), .Params = params};
  return codec_->Write(background_, {{message}});
}

std::optional<Subscription> Notifier::TakeSubscription() {
  const MutexLock lock(mutex_);
  // Set under the same lock as the read below, so a subscription is either returned here or
  // refused by CreateSubscription.
  call_returned_ = true;
  return subscription_;
}

Status Notifier::Activate() {
  const MutexLock lock(mutex_);
  // The lock is held until the flag is set, so a concurrent Push can't overtake the values that
  // waited.
  for (const json::Value& value : std::exchange(waiting_, {})) {
    CV_TRY(Send(value));
  }
  activated_ = true;
  return {};
}

}  // namespace cv::rpc
