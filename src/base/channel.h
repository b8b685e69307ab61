#pragma once

#include <deque>
#include <optional>
#include <set>
#include <variant>

#include "base/context.h"
#include "base/mutex.h"

namespace cv {

inline constexpr FixedError ErrChannelClosed{"channel is closed"};

template <class T>
class Channel;

/// A channel without a payload. At capacity 1, `TrySend({})` raises it until it is received.
using Signal = Channel<std::monostate>;

/// A bounded queue between threads. Its waits observe a context.
template <class T>
class Channel {
 public:
  /// Capacity 0 makes a hand-over: there is room only while someone waits in `Receive`.
  explicit Channel(size_t capacity = SIZE_MAX) : capacity_(capacity) {}

  /// Waits for room. Fails when the channel is closed or the context ends.
  Status Send(const Context& context, T item) {
    MutexLock lock(mutex_);
    CV_TRY(context.Wait(changed_, lock, [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
      return closed_ || HasRoom();
    }));
    return Push(std::move(item)) ? Status() : ErrChannelClosed;
  }

  /// False if the channel is full or closed.
  bool TrySend(T item) {
    const MutexLock lock(mutex_);
    return Push(std::move(item));
  }

  /// Waits for an item. A closed channel gives what it still holds, then `ErrChannelClosed`.
  Result<T> Receive(const Context& context) {
    MutexLock lock(mutex_);
    ++receivers_;
    Announce();
    const Status ready = context.Wait(changed_, lock, [&]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
      return closed_ || !items_.empty();
    });
    --receivers_;

    CV_TRY(ready);
    if (items_.empty()) {
      return ErrChannelClosed;
    }
    return Result<T>(tl::in_place, Pop());
  }

  std::optional<T> TryReceive() {
    const MutexLock lock(mutex_);
    return items_.empty() ? std::nullopt : std::optional<T>(Pop());
  }

  /// Wakes everyone who waits. May be repeated.
  void Close() {
    const MutexLock lock(mutex_);
    closed_ = true;
    Announce();
  }

  bool IsClosed() const {
    const MutexLock lock(mutex_);
    return closed_;
  }

  /// Until a matching `Unwatch`, raises `signal` whenever room may have appeared or the channel
  /// closes. With that, one sender can wait for several channels at once.
  void Watch(Signal& signal) {
    const MutexLock lock(mutex_);
    watchers_.insert(&signal);
  }

  void Unwatch(Signal& signal) {
    const MutexLock lock(mutex_);
    watchers_.extract(&signal);
  }

 private:
  bool HasRoom() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    return items_.size() < (capacity_ > 0 ? capacity_ : receivers_);
  }

  void Announce() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    changed_.notify_all();
    for (auto* watcher : watchers_) {
      watcher->TrySend({});
    }
  }

  bool Push(T&& item) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    if (closed_ || !HasRoom()) {
      return false;
    }
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }

  T Pop() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_) {
    T item = std::move(items_.front());
    items_.pop_front();
    Announce();
    return item;
  }

  const size_t capacity_;
  mutable Mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<T> items_ ABSL_GUARDED_BY(mutex_);
  std::multiset<Signal*> watchers_ ABSL_GUARDED_BY(mutex_);
  size_t receivers_ ABSL_GUARDED_BY(mutex_) = 0;  ///< How many wait in `Receive`.
  bool closed_ ABSL_GUARDED_BY(mutex_) = false;
};

}  // namespace cv
