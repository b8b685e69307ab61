#pragma once

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "codec/rlp/decode.h"
#include "codec/rlp/encode.h"
#include "support/matchers.h"

namespace cv::chain {

template <class T>
Result<T> FromBinary(ByteView input) {
  T value;
  CV_TRY(value.UnmarshalBinary(input));
  return value;
}

/// The JSON of `object` with the members of `changes` in place of its own.
template <class T>
Result<T> ReadChanged(const T& object, std::string_view changes) {
  std::string text = CV_TRY(json::Marshal(object));
  text.pop_back();
  return json::Unmarshal<T>(fmt::format("{},{}}}", text, changes));
}

/// The keys of a value's JSON, with "?" after those that hold null.
std::string KeysOf(const auto& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : Must(json::ToValue(object)).Members()) {
    keys.push_back(std::string(key) + (value.IsNull() ? "?" : ""));
  }
  return fmt::format("{}", fmt::join(keys, " "));
}

}  // namespace cv::chain
