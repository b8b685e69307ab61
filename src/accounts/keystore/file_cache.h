#pragma once

#include <set>
#include <vector>

#include "base/file.h"

namespace cv::keystore {

struct FileChanges {
  std::vector<Path> Created;
  std::vector<Path> Deleted;
  std::vector<Path> Updated;

  bool Empty() const { return Created.empty() && Deleted.empty() && Updated.empty(); }
};

/// Remembers the key files of a folder, so that only those which change are read again. Hidden
/// files, editors' backups and all but regular files don't count. Not synchronised.
class FileCache {
 public:
  /// What has changed since the last scan. A file is updated if it is newer than all that the last
  /// scan saw. A failure leaves the cache as it was.
  Result<FileChanges> Scan(const Path& folder);

  // For changes that the owner made itself: the next scan notices if they were undone.
  void Remember(const Path& path) { all_.insert(path); }
  void Forget(const Path& path) { all_.erase(path); }

 private:
  std::set<Path> all_;
  std::filesystem::file_time_type last_modified_ = std::filesystem::file_time_type::min();
};

}  // namespace cv::keystore
