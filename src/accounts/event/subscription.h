#pragma once

#include <functional>
#include <memory>

#include "base/channel.h"

namespace cv::event {

/// A standing delivery of events, which also ends on destruction. Any thread may use it.
class Subscription {
 public:
  virtual ~Subscription() = default;

  /// Closed when the subscription has ended, in whatever way.
  virtual Channel<Error>& Err() = 0;

  /// Nothing is delivered once this has returned. May be repeated.
  virtual void Unsubscribe() = 0;
};

using SubscriptionPtr = std::shared_ptr<Subscription>;

/// A subscription that calls `leave`, once, in order to end.
SubscriptionPtr NewSubscription(std::function<void()> leave);

}  // namespace cv::event
