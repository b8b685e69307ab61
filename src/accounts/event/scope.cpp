/*
 * Lets a publisher end a group of subscriptions at once while each can still be ended alone.
 * `Track` wraps a subscription in a `Tracked`, and the state, shared by the scope and its
 * wrappers, maps each wrapper's address to the wrapped subscription. Whichever side ends first
 * takes the entry out.
 */
#include "accounts/event/scope.h"

#include <map>

#include "base/mutex.h"

namespace cv::event {

struct SubscriptionScope::State {
  cv::Mutex Mutex;
  std::map<const Tracked*, SubscriptionPtr> Subscriptions ABSL_GUARDED_BY(Mutex);
  bool Closed ABSL_GUARDED_BY(Mutex) = false;
};

class SubscriptionScope::Tracked final : public Subscription {
 public:
  Tracked(std::shared_ptr<State> scope, SubscriptionPtr inner)
      : scope_(std::move(scope)), inner_(std::move(inner)) {}
  ~Tracked() override { Unsubscribe(); }

  Channel<Error>& Err() override { return inner_->Err(); }

  void Unsubscribe() override {
    inner_->Unsubscribe();

    const MutexLock lock(scope_->Mutex);
    scope_->Subscriptions.erase(this);
  }

 private:
  const std::shared_ptr<State> scope_;
  const SubscriptionPtr inner_;
};

SubscriptionScope::SubscriptionScope() : state_(std::make_shared<State>()) {}

SubscriptionPtr SubscriptionScope::Track(const SubscriptionPtr& subscription) {
  const MutexLock lock(state_->Mutex);
  if (state_->Closed) {
    return nullptr;
  }
  auto tracked = std::make_shared<Tracked>(state_, subscription);
  // The map holds the inner subscription, not the wrapper: owning the wrapper would keep it from
  // ending when its last user drops it.
  state_->Subscriptions.emplace(tracked.get(), subscription);
  return tracked;
}

void SubscriptionScope::Close() {
  const MutexLock lock(state_->Mutex);
  state_->Closed = true;
  for (const auto& [tracked, subscription] : state_->Subscriptions) {
    // Ends the inner one, since `Tracked::Unsubscribe` would wait for the mutex held here.
    subscription->Unsubscribe();
  }
  state_->Subscriptions.clear();
}

size_t SubscriptionScope::Count() const {
  const MutexLock lock(state_->Mutex);
  return state_->Subscriptions.size();
}

}  // namespace cv::event
