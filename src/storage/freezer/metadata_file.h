#pragma once

#include <optional>

#include "base/file.h"

namespace cv::storage {

/// Holds the number of items that a freezer table hides from readers.
class MetadataFile {
 public:
  static Result<MetadataFile> Open(const Path& path, bool read_only);

  /// Absent in a new file.
  Result<std::optional<uint64_t>> ReadTail() const;
  Status WriteTail(uint64_t tail);

  Status Sync() { return file_.Sync(); }
  Status Close() { return file_.Close(); }

 private:
  File file_;
};

}  // namespace cv::storage
