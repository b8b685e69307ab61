#pragma once

#include "accounts/event/subscription.h"

namespace cv::event {

/// Subscriptions that their publisher counts and ends together. Any thread may use a scope.
class SubscriptionScope {
 public:
  SubscriptionScope();
  SubscriptionScope(const SubscriptionScope&) = delete;
  SubscriptionScope& operator=(const SubscriptionScope&) = delete;
  ~SubscriptionScope() { Close(); }

  /// Gives a stand-in for `subscription` that also leaves the scope when it ends, and that may
  /// outlive the scope. A closed scope gives null and leaves `subscription` alone.
  SubscriptionPtr Track(const SubscriptionPtr& subscription);

  /// Ends every tracked subscription. May be repeated.
  void Close();

  size_t Count() const;

 private:
  struct State;
  class Tracked;

  const std::shared_ptr<State> state_;
};

}  // namespace cv::event
