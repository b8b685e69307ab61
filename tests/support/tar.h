#pragma once

#include <optional>
#include <string>
#include <vector>

// Archives made by hand, so that they can hold what no honest program would write.
namespace cv::test {

struct TarEntry {
  std::string Name;
  std::string Content;
  char Type = '0';     ///< '1' is a hard link, '2' a symbolic link, '5' a directory.
  std::string Target;  ///< Of a link.
  std::optional<uint64_t> ClaimedSize;
};

std::string Tar(const std::vector<TarEntry>& entries);
std::string Gzip(std::string_view content);

inline std::string TarGz(const std::vector<TarEntry>& entries) { return Gzip(Tar(entries)); }

}  // namespace cv::test
