#pragma once

#include <string>
#include <string_view>

namespace cv::cli {

/// The parts that are not empty, joined by dashes, with the commit cut to eight characters.
inline std::string FormatVersion(std::string_view version, std::string_view commit,
                                 std::string_view date, std::string_view meta) {
  std::string text(version);
  for (const std::string_view part : {commit.substr(0, 8), date, meta}) {
    if (!part.empty()) {
      text.append("-").append(part);
    }
  }
  return text;
}

}  // namespace cv::cli
