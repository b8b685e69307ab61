#pragma once

#include <vector>

#include "net/rpc/errors.h"

namespace cv::rpc {

inline constexpr std::string_view kVersion = "2.0";
inline constexpr std::string_view kSubscribeSuffix = "_subscribe";
inline constexpr std::string_view kUnsubscribeSuffix = "_unsubscribe";
inline constexpr std::string_view kNotificationSuffix = "_subscription";

/// A call, a notification or a response. A member that is null differs from an absent one.
struct Message {
  std::string Version{kVersion};
  std::optional<json::Value> ID;
  std::string Method;
  std::optional<json::Value> Params;
  std::optional<JSONError> Error;
  std::optional<json::Value> Result;

  /// Lenient: a member of the wrong type stays empty, and so do all if `value` is no object.
  static Message From(const json::Value& value);

  bool HasValidID() const { return ID && !ID->IsObject() && !ID->IsArray(); }
  bool IsNotification() const { return Version == kVersion && !ID && !Method.empty(); }
  bool IsCall() const { return Version == kVersion && HasValidID() && !Method.empty(); }
  bool IsResponse() const;

  /// The method's name up to its first "_".
  std::string Namespace() const { return Method.substr(0, Method.find('_')); }

  /// The identifier's JSON text, by which answers find their calls. Empty if there is none.
  std::string Key() const { return ID ? ID->String() : ""; }

  /// The identifier as log lines show it.
  std::string IDForLog() const { return ID && ID->IsString() ? std::string(ID->Text()) : Key(); }

  /// What a response tells its caller.
  cv::Result<json::Value> Outcome() const;

  /// The response to this message. Its identifier is null unless this one's is valid.
  Message Answer(const cv::Result<json::Value>& outcome) const;
};

CV_RECORD(Message, CV_FIELD(Version, "jsonrpc").OmitEmpty(), CV_FIELD(ID, "id").OmitEmpty(),
          CV_CAMEL_FIELD(Method).OmitEmpty(), CV_CAMEL_FIELD(Params).OmitEmpty(),
          CV_CAMEL_FIELD(Error).OmitEmpty(), CV_CAMEL_FIELD(Result).OmitEmpty());

// Far above what a node sends. Once read, a packet can take a hundred times the room of its text.
inline constexpr size_t kMaxPacketSize = size_t{128} << 20;
inline constexpr size_t kMaxBatchSize = 100'000;

/// What travels as one JSON text: a single message, or an array of any number.
struct Packet {
  std::vector<Message> Messages;
  bool IsBatch = false;

  /// Fails only for more than `kMaxBatchSize` messages.
  static Result<Packet> From(const json::Value& value);

  /// The compact JSON text.
  std::string String() const;
};

/// The parameters of a subscription's notification.
struct SubscriptionResult {
  std::string ID;
  json::Value Result;
};

CV_RECORD(SubscriptionResult, CV_FIELD(ID, "subscription"), CV_CAMEL_FIELD(Result));

}  // namespace cv::rpc
