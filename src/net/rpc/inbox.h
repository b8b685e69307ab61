#pragma once

#include <atomic>

#include "base/channel.h"
#include "net/rpc/errors.h"

namespace cv::rpc {

/// The most values that a subscription holds for a slow reader.
inline constexpr size_t kMaxClientSubscriptionBuffer = 20'000;

/// The notifications of one subscription, between the connection, which never waits for them to be
/// taken, and the subscriber.
class Inbox {
 public:
  using Consumer = std::function<Status(const Context&, const json::Value&)>;

  explicit Inbox(Clock& clock) : open_(clock) {}

  /// One value too many ends the inbox with `ErrSubscriptionQueueOverflow`.
  void Put(json::Value value);

  /// Drops what is held. Only the first reason counts.
  void End(Error reason) { open_.Cancel(std::move(reason)); }

  /// As `End`, when the connection has gone and the subscription with it.
  void Disconnect(Error reason);

  bool HasEnded() const { return !open_.Err(); }
  bool IsConnected() const { return connected_; }

  /// Hands the values to `consume` in order, until it fails or the inbox ends. Gives the reason.
  Error Forward(const Consumer& consume);

 private:
  const Context open_;
  Channel<json::Value> values_;
  std::atomic<size_t> held_ = 0;  ///< Counts the value that is being consumed too.
  std::atomic<bool> connected_ = true;
};

}  // namespace cv::rpc
