#pragma once

#include <algorithm>
#include <list>

#include "accounts/event/subscription.h"
#include "base/mutex.h"

namespace cv::event {

/// Delivers each value to every subscribed channel. Any thread may use a feed.
template <class T>
class Feed {
 public:
  Feed() = default;
  Feed(const Feed&) = delete;
  Feed& operator=(const Feed&) = delete;

  /// Adds `channel` from the next `Send` on. It must last until the subscription ends; the feed
  /// need not.
  [[nodiscard]] SubscriptionPtr Subscribe(Channel<T>& channel) {
    channel.Watch(state_->Progress);

    const MutexLock lock(state_->Mutex);
    const auto place = state_->Subscribers.insert(state_->Subscribers.end(), {.Sink = &channel});
    return NewSubscription([state = state_, place] { state->Remove(place); });
  }

  /// Waits until each subscriber has taken the value, left or closed its channel, and tells how
  /// many took it. A slow subscriber holds up the sender, but not the other subscribers.
  size_t Send(const T& value) {
    const MutexLock turn(send_mutex_);
    MutexLock lock(state_->Mutex);
    for (Subscriber& subscriber : state_->Subscribers) {
      subscriber.Owed = true;
    }

    size_t delivered = Offer(value);
    while (std::ranges::any_of(state_->Subscribers, &Subscriber::Owed)) {
      lock.unlock();
      Must(state_->Progress.Receive(Context()));
      lock.lock();
      delivered += Offer(value);
    }
    return delivered;
  }

 private:
  struct Subscriber {
    Channel<T>* Sink = nullptr;
    bool Owed = false;  ///< The running `Send` has yet to deliver here.
  };

  struct State {
    void Remove(typename std::list<Subscriber>::iterator place) {
      const MutexLock lock(Mutex);
      place->Sink->Unwatch(Progress);
      Subscribers.erase(place);
      Progress.TrySend({});
    }

    cv::Mutex Mutex;
    std::list<Subscriber> Subscribers ABSL_GUARDED_BY(Mutex);
    Signal Progress{1};  ///< A channel has room again, or a subscriber has left.
  };

  /// Delivers wherever that needs no waiting, and tells how often it did.
  size_t Offer(const T& value) ABSL_EXCLUSIVE_LOCKS_REQUIRED(send_mutex_, state_->Mutex) {
    size_t delivered = 0;
    for (auto& [sink, owed] : state_->Subscribers) {
      const bool taken = owed && sink->TrySend(value);
      delivered += taken ? 1 : 0;
      owed = owed && !taken && !sink->IsClosed();
    }
    return delivered;
  }

  /// Admits one `Send` at a time. The marks of what is owed belong to the running one, which lets
  /// the state's mutex go while it waits, so they need more than that mutex.
  Mutex send_mutex_ ABSL_ACQUIRED_BEFORE(state_->Mutex);
  const std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace cv::event
