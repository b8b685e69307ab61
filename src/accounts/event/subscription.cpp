/*
 * Turns a callback into a subscription whose end, whether asked for or through destruction, runs
 * the callback once and then closes the error channel.
 */
#include "accounts/event/subscription.h"

namespace cv::event {
namespace {

class CallbackSubscription final : public Subscription {
 public:
  explicit CallbackSubscription(std::function<void()> leave) : leave_(std::move(leave)) {}
  ~CallbackSubscription() override { Unsubscribe(); }

  Channel<Error>& Err() override { return err_; }

  void Unsubscribe() override {
    // A concurrent second caller waits here until `leave_` has finished, so it too returns only
    // after that.
    std::call_once(left_, leave_);
    err_.Close();
  }

 private:
  const std::function<void()> leave_;
  std::once_flag left_;
  Channel<Error> err_{1};
};

}  // namespace

SubscriptionPtr NewSubscription(std::function<void()> leave) {
  return std::make_shared<CallbackSubscription>(std::move(leave));
}

}  // namespace cv::event
