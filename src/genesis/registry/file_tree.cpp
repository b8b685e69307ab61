#include "genesis/registry/file_tree.h"

#include <cerrno>

namespace cv::registry {
namespace {

Error NotFound(std::string_view path) { return SystemError(fmt::format("open {}", path), ENOENT); }

}  // namespace

Result<std::string_view> FileTree::ReadFile(std::string_view path) const {
  const auto file = files_.find(path);
  if (file == files_.end()) {
    return NotFound(path);
  }
  return file->second;
}

Result<FileTree::Entries> FileTree::ReadDir(std::string_view path) const {
  const std::string prefix = fmt::format("{}/", path);

  Entries entries;
  for (auto file = files_.lower_bound(prefix);
       file != files_.end() && file->first.starts_with(prefix); ++file) {
    const std::string_view below = file->first.substr(prefix.size());
    const size_t slash = below.find('/');
    entries[below.substr(0, slash)] =
        slash == std::string_view::npos ? Kind::kFile : Kind::kDirectory;
  }

  if (entries.empty()) {
    return NotFound(path);
  }
  return entries;
}

}  // namespace cv::registry
