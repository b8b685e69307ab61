#pragma once

#include <map>
#include <string_view>

#include "base/result.h"

namespace cv::registry {

/// Read-only files in memory. Paths are separated by "/", and a directory exists while it holds a
/// file. Failures read like those of the system, so `IsNotExist` knows them.
class FileTree {
 public:
  /// Contents by path. What the views refer to must outlive the tree.
  using Files = std::map<std::string_view, std::string_view>;

  enum class Kind { kFile, kDirectory };
  using Entries = std::map<std::string_view, Kind>;

  explicit FileTree(Files files) : files_(std::move(files)) {}

  Result<std::string_view> ReadFile(std::string_view path) const;
  Result<Entries> ReadDir(std::string_view path) const;

 private:
  Files files_;
};

}  // namespace cv::registry
