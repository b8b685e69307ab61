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
  /// Hands one value to the subscriber, and may wait for that.
  using Delivery = std::function<Status(const Context&)>;
  using Decoder = std::function<Result<Delivery>(const json::Value&)>;

  Inbox(Clock& clock, Decoder decode) : open_(clock), decode_(std::move(decode)) {}

  /// A value that doesn't decode ends the inbox, and so does one too many, with
  /// `ErrSubscriptionQueueOverflow`.
  void Put(const json::Value& value);

  /// Drops what is held. Only the first reason counts.
  void End(Error reason) { open_.Cancel(std::move(reason)); }

  /// As `End`, when the connection has gone and the subscription with it.
  void Disconnect(Error reason);

  bool HasEnded() const { return !open_.Err(); }
  bool IsConnected() const { return connected_; }

  /// Delivers the values in order, until that fails or the inbox ends. Gives the reason.
  Error Forward();

 private:
  const Context open_;
  const Decoder decode_;
  Channel<Delivery> values_;
  std::atomic<size_t> held_ = 0;  ///< Counts the value that is being delivered too.
  std::atomic<bool> connected_ = true;
};

}  // namespace cv::rpc
