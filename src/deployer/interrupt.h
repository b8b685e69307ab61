#pragma once

#include <thread>

#include "base/context.h"

namespace cv::deployer {

/// A child context that the first SIGINT or SIGTERM cancels. A second one ends the process, as any
/// does once this is destroyed. Signals belong to the process, so make only one at a time.
class WithCancelOnInterrupt : public Context {
 public:
  explicit WithCancelOnInterrupt(const Context& parent);
  ~WithCancelOnInterrupt();

 private:
  std::jthread watcher_;
};

}  // namespace cv::deployer
