#pragma once

#include <string>

#include "base/bytes.h"
#include "base/result.h"

namespace cv::abi {

/// The message of an `Error(string)`, or the meaning of a `Panic(uint256)`.
Result<std::string> UnpackRevert(ByteView data);

/// The revert data of an `Error(string)` with this message.
Bytes PackRevert(std::string_view message);

}  // namespace cv::abi
