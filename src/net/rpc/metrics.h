#pragma once

#include <string_view>

#include "base/duration.h"

namespace cv::rpc {

/// Counts a served call in the metrics under "rpc/".
void RecordCall(std::string_view method, bool succeeded, Duration elapsed);

}  // namespace cv::rpc
