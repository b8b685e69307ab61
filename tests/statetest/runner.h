#pragma once

#include <atomic>

#include "base/file.h"

namespace cv::statetest {

struct Test;

/// Runs state tests on all processors, and prints a line for each failure.
class Runner {
 public:
  /// Each case's call or creation runs `repeat` times.
  explicit Runner(int repeat) : repeat_(repeat) {}

  /// A path is a file, or a folder to search at any depth. One that cannot be read is a failure.
  void Run(const std::vector<Path>& paths);

  size_t Passed() const { return passed_; }
  size_t Failed() const { return failed_; }

 private:
  Status RunFile(const Path& file);
  Status RunTest(const std::string& name, const Test& test);
  void Fail(std::string_view name, const Error& error);

  const int repeat_;
  std::atomic<size_t> passed_ = 0;
  std::atomic<size_t> failed_ = 0;
};

}  // namespace cv::statetest
