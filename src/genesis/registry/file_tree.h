#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cv::registry {

/// Read-only files in memory. Paths are separated by "/", and a directory exists while it holds a
/// file. Failures read like those of the system, so `IsNotExist` knows them.
class FileTree {
 public:
  /// Contents by path. What the views refer to must outlive the tree.
  using Files = std::map<std::string_view, std::string_view>;

  struct Entry {
    std::string Name;
    bool IsDir = false;
  };

  explicit FileTree(Files files) : files_(std::move(files)) {}

  Result<std::string_view> ReadFile(std::string_view path) const;

  /// In byte order of the names.
  Result<std::vector<Entry>> ReadDir(std::string_view path) const;

 private:
  Files files_;
};

}  // namespace cv::registry
