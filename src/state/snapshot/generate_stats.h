#pragma once

#include <absl/container/flat_hash_map.h>

#include "base/clock.h"
#include "base/hash.h"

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

  std::optional<Duration> TimeLeft() const;

  Clock& clock_;
  const TimePoint start_;

  mutable std::mutex mutex_;
  Hash head_;
  uint64_t accounts_ = 0;
  uint64_t slots_ = 0;
  absl::flat_hash_map<Hash, Contract> contracts_;
};

}  // namespace cv::snapshot
