#pragma once

#include "base/json/decode.h"
#include "base/json/encode.h"
#include "fuzz/support/target.h"

namespace cv::fuzz {

/// What was read from outside can be written, and what we write we read back unchanged.
template <class T>
void ExpectJSONRoundTrip(const T& record) {
  const std::string written = Must(json::Marshal(record));
  const std::string again = Must(json::Marshal(Must(json::Unmarshal<T>(written))));
  // The texts may differ in how they spell the replacement for malformed UTF-8.
  Expect(Must(json::Parse(written)) == Must(json::Parse(again)), "JSON reads back as written");
}

}  // namespace cv::fuzz
