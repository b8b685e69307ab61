#pragma once

#include <absl/container/flat_hash_map.h>

#include "base/clock.h"
#include "base/hash.h"
#include "base/mutex.h"

namespace cv::snapshot {

/// How far the recomputation of a state root has come. Any thread may use it.
class GenerateStats {
 public:
  explicit GenerateStats(Clock& clock) : clock_(clock), start_(clock.Now()) {}

  Clock& GetClock() const { return clock_; }

  /// Counts further leaves of the account trie, whose `owner` is zero, or of a storage trie.
  void Progress(const Hash& owner, const Hash& head, uint64_t count);

  /// Counts the last ones.
  void Finish(const Hash& owner, uint64_t count);

  void Report() const;
  void ReportDone() const;

 private:
  /// A storage trie that is under way.
  struct Contract {
    TimePoint Start;
    Hash Head;
  };

  std::optional<Duration> TimeLeft() const ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  Clock& clock_;
  const TimePoint start_;

  mutable Mutex mutex_;
  Hash head_ ABSL_GUARDED_BY(mutex_);
  uint64_t accounts_ ABSL_GUARDED_BY(mutex_) = 0;
  uint64_t slots_ ABSL_GUARDED_BY(mutex_) = 0;
  absl::flat_hash_map<Hash, Contract> contracts_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::snapshot
