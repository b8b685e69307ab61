#pragma once

#include "base/channel.h"
#include "base/json/encode.h"
#include "base/mutex.h"
#include "net/rpc/codec.h"
#include "net/rpc/options.h"

namespace cv::rpc {

/// A subscription that is served to the peer.
struct Subscription {
  std::string ID;

  /// Closed when the subscription ends; it holds the reason first if the connection has gone.
  std::shared_ptr<Channel<Error>> Err = std::make_shared<Channel<Error>>(1);

  std::string MarshalText() const { return ID; }
};

/// "0x" and the hex digits of the bytes, without leading zeros.
std::string EncodeID(ByteView bytes);

/// An identifier of sixteen random bytes.
std::string NewID();

/// Lets the method of one subscribe call push values to the peer, also after it has returned.
/// Values wait until the peer has been told the identifier. Any thread may use a notifier.
class Notifier {
 public:
  Notifier(std::shared_ptr<Codec> codec, Clock& clock, std::string name_space, IDGenerator new_id);

  /// To be called once, before the method returns.
  Subscription CreateSubscription();

  /// `id` must be the subscription's.
  template <class T>
  Status Notify(std::string_view id, const T& value) {
    return Push(id, CV_TRY(json::ToValue(value)));
  }

 private:
  friend class Handler;

  Status Push(std::string_view id, json::Value value);
  Status Send(const json::Value& value) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  /// Marks the method as returned.
  std::optional<Subscription> TakeSubscription();

  /// Sends the values that wait, and later ones at once.
  Status Activate();

  const std::shared_ptr<Codec> codec_;
  const Context background_;
  const std::string namespace_;
  const IDGenerator new_id_;

  Mutex mutex_;
  std::optional<Subscription> subscription_ ABSL_GUARDED_BY(mutex_);
  std::vector<json::Value> waiting_ ABSL_GUARDED_BY(mutex_);
  bool call_returned_ ABSL_GUARDED_BY(mutex_) = false;
  bool activated_ ABSL_GUARDED_BY(mutex_) = false;
};

}  // namespace cv::rpc
