#pragma once

#include <string>
#include <string_view>

#include "base/settings.h"

namespace cv::chain {

/// The version of the execution core.
inline constexpr std::string_view ExenVersion = "1.0.0";
inline constexpr std::string_view ExenVersionWithMeta = "1.0.0-stable";

/// The version of this library.
struct LibraryVersion {
  static constexpr std::string_view kUntagged = "untagged";

  uint64_t Major = 0;
  uint64_t Minor = 1;
  uint64_t Patch = 0;
  std::string Meta{kUntagged};

  /// Reads a tag such as "v1.2.3" or "v1.2.3-rc.1+build". Any other text gives the defaults.
  static LibraryVersion FromTag(std::string_view tag = settings::kGitTag);

  // "1.2.3" and "1.2.3-stable", or both "untagged".
  std::string Version() const;
  std::string VersionWithMeta() const;
};

}  // namespace cv::chain
