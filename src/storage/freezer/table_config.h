#pragma once

#include <string_view>

namespace cv::storage {

/// A table that an ancient store is to hold.
struct TableConfig {
  std::string_view Name;
  bool NoCompression = false;
};

}  // namespace cv::storage
