#pragma once

#include <thread>

#include "base/mutex.h"
#include "node/nat/interface.h"

namespace cv::nat {

/// Looks for a router until the context ends. Null if there is none.
using Search = std::function<InterfacePtr(const Context& context)>;

/// Searches that run side by side until one finds a router. Destruction calls off those that still
/// run and waits for them.
class Race {
 public:
  Race(const Context& context, const std::vector<Search>& searches);
  ~Race() { lifetime_.Cancel(); }

  /// Waits for the first router, or gives null once every search has ended without one. Any number
  /// of threads may ask, and all get the same answer.
  Result<InterfacePtr> Winner(const Context& context);

 private:
  void Report(InterfacePtr router);

  const Context lifetime_;
  Mutex mutex_;
  std::condition_variable_any changed_;
  size_t running_ ABSL_GUARDED_BY(mutex_);
  InterfacePtr winner_ ABSL_GUARDED_BY(mutex_);
  std::vector<std::jthread> threads_;
};

}  // namespace cv::nat
