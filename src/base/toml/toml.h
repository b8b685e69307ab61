#pragma once

#include <string>
#include <string_view>

#include "base/json/decode.h"
#include "base/json/encode.h"

/// TOML is another spelling of JSON's values here, so records need only one codec.
namespace cv::toml {

/// Reads a document as an object whose keys are sorted. Dates, times, infinities and NaN, which
/// JSON has no kind for, become strings.
Result<json::Value> Parse(std::string_view text);

/// Writes an object: its plain members first, then its tables, indented by two spaces a level.
/// Null members are left out.
Result<std::string> Format(const json::Value& document);

template <class T>
Result<T> Unmarshal(std::string_view text) {
  return json::Decode<T>(CV_TRY(Parse(text)), {.TOMLKeys = true});
}

template <class T>
Result<std::string> Marshal(const T& value) {
  return Format(CV_TRY(json::Parse(CV_TRY(json::Marshal(value, {.TOMLKeys = true})))));
}

}  // namespace cv::toml
