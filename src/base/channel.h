#pragma once

#include <deque>
#include <optional>

#include "base/context.h"

namespace cv {

inline constexpr FixedError ErrChannelClosed{"channel is closed"};

/// A bounded queue between threads. Its waits observe a context.
template <class T>
class Channel {
 public:
  /// Holds at least one item.
  explicit Channel(size_t capacity = SIZE_MAX) : capacity_(std::max<size_t>(capacity, 1)) {}

  /// Waits for room. Fails when the channel is closed or the context ends.
  Status Send(const Context& context, T item) {
    std::unique_lock lock(mutex_);
    CV_TRY(context.Wait(changed_, lock, [&] { return closed_ || items_.size() < capacity_; }));
    return Push(std::move(item)) ? Status() : ErrChannelClosed;
  }

  /// False if the channel is full or closed.
  bool TrySend(T item) {
    const std::scoped_lock lock(mutex_);
    return Push(std::move(item));
  }

  /// Waits for an item. A closed channel gives what it still holds, then `ErrChannelClosed`.
  Result<T> Receive(const Context& context) {
    std::unique_lock lock(mutex_);
    CV_TRY(context.Wait(changed_, lock, [&] { return closed_ || !items_.empty(); }));
    if (items_.empty()) {
      return ErrChannelClosed;
    }
    return Result<T>(tl::in_place, Pop());
  }

  std::optional<T> TryReceive() {
    const std::scoped_lock lock(mutex_);
    return items_.empty() ? std::nullopt : std::optional<T>(Pop());
  }

  /// Wakes everyone who waits. May be repeated.
  void Close() {
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    changed_.notify_all();
  }

 private:
  bool Push(T&& item) {
    if (closed_ || items_.size() == capacity_) {
      return false;
    }
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }

  T Pop() {
    T item = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return item;
  }

  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace cv
