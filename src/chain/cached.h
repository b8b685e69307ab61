#pragma once

#include <optional>

#include "base/mutex.h"
#include "base/result.h"

namespace cv::chain {

/// A value that threads attach to an object which is otherwise immutable.
template <class T>
class Cached {
 public:
  std::optional<T> Load() const {
    const MutexLock lock(mutex_);
    return value_;
  }

  void Store(std::optional<T> value) {
    const MutexLock lock(mutex_);
    value_ = std::move(value);
  }

  /// Failures are not kept. Threads that race each compute the value, and the later one stores it.
  Result<T> LoadOr(const auto& compute) {
    if (std::optional<T> known = Load()) {
      return *std::move(known);
    }
    Result<T> computed = compute();
    if (computed) {
      Store(*computed);
    }
    return computed;
  }

 private:
  mutable Mutex mutex_;
  std::optional<T> value_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::chain
