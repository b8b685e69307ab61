#pragma once

#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/result.h"

namespace cv::base64 {

enum class Alphabet {
  kStandard,  ///< With "+", "/" and padding.
  kRawURL,    ///< With "-" and "_", without padding.
};

std::string Encode(ByteView bytes, Alphabet alphabet = Alphabet::kStandard);

/// Line breaks are skipped.
Result<Bytes> Decode(std::string_view text, Alphabet alphabet = Alphabet::kStandard);

}  // namespace cv::base64
