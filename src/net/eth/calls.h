#pragma once

#include "net/eth/queries.h"
#include "net/rpc/client.h"

// The two shapes of result that most of a node's methods have.
namespace cv::eth {

/// Calls a method that gives a hex quantity or byte string.
template <class T>
Result<T> CallHex(rpc::Client& node, const Context& context, std::string_view method,
                  const auto&... args) {
  return json::Decode<T, HexForm>(CV_TRY(node.Call(context, method, args...)));
}

/// Calls a method that gives a record, or null for `NotFound`.
template <class T = json::Value>
Result<T> LookUp(rpc::Client& node, const Context& context, std::string_view method,
                 const auto&... args) {
  const json::Value record = CV_TRY(node.Call(context, method, args...));
  return record.IsNull() ? NotFound : json::Decode<T>(record);
}

}  // namespace cv::eth
