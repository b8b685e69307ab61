#include "chain/version.h"

#include <regex>

#include "base/format.h"
#include "base/text.h"

namespace cv::chain {

LibraryVersion LibraryVersion::FromTag(std::string_view tag) {
  static const std::regex pattern(
      R"(v([0-9]+)\.([0-9]+)\.([0-9]+)(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z-]+)?)");
  std::cmatch groups;
  if (!std::regex_match(tag.begin(), tag.end(), groups, pattern)) {
    return {};
  }

  const auto number = [&](size_t i) { return ParseInteger<uint64_t>(groups.str(i)).value_or(0); };
  return {number(1), number(2), number(3), groups[4].matched ? groups.str(4) : "stable"};
}

std::string LibraryVersion::Version() const {
  return Meta == kUntagged ? Meta : fmt::format("{}.{}.{}", Major, Minor, Patch);
}

std::string LibraryVersion::VersionWithMeta() const {
  return Meta == kUntagged ? Meta : fmt::format("{}-{}", Version(), Meta);
}

}  // namespace cv::chain
