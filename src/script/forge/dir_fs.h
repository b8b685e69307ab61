#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"

namespace cv::script {

struct FileInfo {
  bool IsDir = false;
  uint64_t Size = 0;
  std::pair<int64_t, int64_t> Modified;  ///< Seconds and nanoseconds.

  bool operator==(const FileInfo&) const = default;
};

/// A read-only view of a directory. Names are slash-separated paths below it, or "." for the
/// directory itself. Any other name is refused, so none leads outside. Errors show the whole path,
/// so that they say which directory was looked in.
class StatDirFs {
 public:
  explicit StatDirFs(Path root) : root_(std::move(root)) {}

  const Path& Root() const { return root_; }

  /// The content of a file.
  Result<std::string> Read(std::string_view name) const;

  /// The names in a directory, sorted.
  Result<std::vector<std::string>> ReadDir(std::string_view name) const;

  /// Fails for anything but a file or a directory, since reading a pipe or a device may not end.
  Result<FileInfo> Stat(std::string_view name) const;

 private:
  Result<Path> Resolve(std::string_view operation, std::string_view name) const;

  Path root_;
};

/// Joins two slash-separated paths, and resolves their "." and ".." elements as text.
std::string JoinPath(std::string_view directory, std::string_view name);

}  // namespace cv::script
