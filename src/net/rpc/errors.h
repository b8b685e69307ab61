#pragma once

#include "base/duration.h"
#include "base/json/value.h"
#include "base/record.h"

namespace cv::rpc {

inline constexpr FixedError ErrClientQuit{"client is closed"};
inline constexpr FixedError ErrClientReconnected{"client reconnected"};
inline constexpr FixedError ErrConnectionLost{"connection lost"};
inline constexpr FixedError ErrNoResult{"JSON-RPC response has no result"};
inline constexpr FixedError ErrMissingBatchResponse{
    "response batch did not contain a response to this call"};
inline constexpr FixedError ErrSubscriptionQueueOverflow{"subscription queue overflow"};
inline constexpr FixedError ErrSubscriptionNotFound{"subscription not found"};
inline constexpr FixedError ErrTimeout{"i/o timeout"};

enum ErrorCode : int64_t {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kDefaultError = -32000,
  kLegacyNotificationsUnsupported = -32001,
  kRequestTimedOut = -32002,
  kResponseTooLarge = -32003,
};

/// The error object of JSON-RPC. It is the detail of a call that the peer refused, and a served
/// method chooses the code and the data of its answer by failing with one.
struct JSONError {
  int64_t Code = 0;
  std::string Message;
  std::optional<json::Value> Data;

  std::string String() const;
};

CV_RECORD(JSONError, CV_CAMEL_FIELD(Code), CV_CAMEL_FIELD(Message),
          CV_CAMEL_FIELD(Data).OmitEmpty());

/// An error whose detail is a `JSONError` without data.
Error CodedError(ErrorCode code, std::string_view message);

/// Whether a subscription failed because the transport or the peer has none to offer.
bool IsNotificationsUnsupported(const Error& error);

/// Whether the peer answered that it doesn't know or doesn't offer the method that was called: the
/// code of a method not found, or a message that says as much. Any other answer, even a refusal of
/// the call's arguments, is not.
bool IsMethodUnsupported(const Error& error);

/// An error's data for a log line: its JSON text, cut short at 1024 bytes.
std::string FormatErrorData(const json::Value& data);

/// The detail of an HTTP answer whose status is not one of success.
struct HTTPError {
  int StatusCode = 0;
  std::string Status;
  std::string Body;
  std::string RetryAfter;  ///< The answer's "Retry-After", as sent; empty if it had none.

  /// The status and the body, and a note of a "Retry-After" that asks for no wait that can be read,
  /// which the retries could only ignore.
  std::string String() const;
};

/// The detail of a request that got no answer at all: the peer was unreachable, or the connection
/// broke. It reads as the failure of the exchange does.
struct ExchangeFailure {
  std::string Text;

  std::string String() const { return Text; }
};

/// The detail of an answer that is not whole JSON: one whose connection closed before its end, or
/// one that is no JSON at all, as a gateway in trouble gives; or of one that answers another
/// request than the one made. It reads as the failure to read it.
struct BrokenAnswer {
  std::string Text;

  std::string String() const { return Text; }
};

/// Whether a request failed for want of an answer from the peer: it got none, a broken one, or an
/// HTTP status of failure. Then the peer could not be read, which says nothing of the request.
bool IsUnanswered(const Error& error);

/// Whether a request that failed so may succeed if it is made again a little later: it got no
/// answer, a broken one, or one that says the peer is busy or down for a while. A peer's verdict
/// on the request itself is final.
bool IsTransient(const Error& error);

/// The wait that an answer asked for before the next request.
struct AskedWait {
  /// How long, from now. A year at most: a longer wait is taken as a year's, which no caller makes
  /// and which keeps the figures from overflowing.
  Duration Wait{};
  /// What the node asked, as it put it, for a message: "120 seconds (2m0s)", "until Mon, 01 Jan
  /// 2300 00:00:00 GMT".
  std::string Asked;
};

/// The wait that an answer's "Retry-After" asks for, in seconds (any figure, however large) or as
/// an HTTP date, which is compared with `now`. Absent if it asked for nothing that can be read.
std::optional<AskedWait> RetryAfter(const Error& error, WallTime now);

}  // namespace cv::rpc
