#pragma once

#include <cstdlib>

#include "base/file.h"

namespace cv::test {

/// A fresh directory that is removed with all that is in it.
class TempDir {
 public:
  TempDir() {
    std::string name = std::filesystem::temp_directory_path() / "cv-test-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      Panic("cannot make a temporary directory");
    }
    path_ = name;
  }

  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() { std::filesystem::remove_all(path_); }

  const Path& Name() const { return path_; }
  Path operator/(const Path& name) const { return path_ / name; }

 private:
  Path path_;
};

}  // namespace cv::test
