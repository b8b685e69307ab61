#pragma once

#include <map>

#include "base/failures.h"
#include "base/file.h"
#include "storage/freezer/errors.h"

namespace cv::storage {

/// A freezer table's open data files, by number. Not synchronised.
class DataFiles {
 public:
  enum class Access { kRead, kAppend, kOverwrite };

  /// A file's path is `stem`, its number and `extension`.
  DataFiles(Path stem, std::string_view extension)
      : stem_(std::move(stem)), extension_(extension) {}

  /// Opens a file without keeping it. It is created unless the access is `kRead`.
  Result<File> Open(uint16_t num, Access access) const;

  /// Keeps `file` in place of any other of that number.
  void Keep(uint16_t num, File file) { files_[num] = std::move(file); }

  /// A file that is kept.
  File& At(uint16_t num) { return files_.at(num); }

  /// Checks the range against the file before it allocates anything.
  Result<Bytes> Read(uint16_t num, uint64_t start, uint64_t length) const;

  /// Closes and deletes the kept files outside `first` to `last`.
  void RemoveOutside(uint16_t first, uint16_t last);

  void Close(Failures& failures);

 private:
  Path stem_;
  std::string_view extension_;
  std::map<uint16_t, File> files_;
};

}  // namespace cv::storage
