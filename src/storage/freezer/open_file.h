#pragma once

#include <fcntl.h>

#include "base/file.h"

namespace cv::storage {

inline constexpr mode_t kFreezerFileMode = 0644;

/// Creates a missing file, unless `read_only`.
inline Result<File> OpenFreezerFile(const Path& path, bool read_only) {
  return File::Open(path, read_only ? O_RDONLY : O_RDWR | O_CREAT, kFreezerFileMode);
}

}  // namespace cv::storage
