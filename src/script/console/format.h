#pragma once

#include "base/log/handler.h"
#include "codec/abi/value.h"

namespace cv::script {

/// Renders values as Forge's console does. Each of %s, %d, %i, %o, %x, %e and %<decimals>e takes
/// one value, and those left over are appended. "%%" is no escape. Malformed UTF-8 in `format` is
/// replaced, and `complaints` gets a line for each such byte and each NUL.
std::string ConsoleFormat(std::string_view format, std::span<const abi::Value> values,
                          const log::Sink& complaints);

}  // namespace cv::script
