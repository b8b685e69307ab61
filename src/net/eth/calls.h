#pragma once

#include "net/eth/client.h"
#include "net/eth/queries.h"
#include "net/retry.h"
#include "net/rpc/client.h"

// The two shapes of result that most of a node's methods have.
namespace cv::eth {

/// Takes a failure that may pass for one to try again after, at least as long as the node asked.
inline retry::Judge TransientFailures(const Context& context) {
  return [&context](const Error& error) -> std::optional<retry::Pause> {
    if (!rpc::IsTransient(error)) {
      return std::nullopt;
    }
    const std::optional<rpc::AskedWait> asked = rpc::RetryAfter(error, context.GetClock().Wall());
    return asked ? retry::Pause{.Least = asked->Wait, .Asked = asked->Asked} : retry::Pause{};
  };
}

/// Calls a method that changes nothing, and so may be called again after a failure that may pass:
/// as often as `backoff` allows, with growing pauses, at least as long as the node asked for, and
/// never past the context's deadline.
template <class T = json::Value>
Result<T> Read(rpc::Client& node, const retry::Backoff& backoff, const Context& context,
               std::string_view method, const auto&... args) {
  return retry::WithBackoff(context, backoff, TransientFailures(context),
                            [&] { return node.Call<T>(context, method, args...); });
}

/// Calls a method that gives a hex quantity or byte string.
template <class T>
Result<T> CallHex(rpc::Client& node, const retry::Backoff& backoff, const Context& context,
                  std::string_view method, const auto&... args) {
  return json::Decode<T, HexForm>(CV_TRY(Read(node, backoff, context, method, args...)));
}

/// Calls a method that gives a record, or null for `NotFound`.
template <class T = json::Value>
Result<T> LookUp(rpc::Client& node, const retry::Backoff& backoff, const Context& context,
                 std::string_view method, const auto&... args) {
  const json::Value record = CV_TRY(Read(node, backoff, context, method, args...));
  return record.IsNull() ? NotFound : json::Decode<T>(record);
}

}  // namespace cv::eth
