#pragma once

#include <vector>

#include "state/snapshot/diff.h"

namespace cv::snapshot {

/// The size at which the lowest diff layer is written to the disk layer.
inline constexpr uint64_t kAggregatorMemoryLimit = uint64_t{4} << 20;

/// A bloom filter of the keys that a stack of diffs touches. It errs for 2% of the others when the
/// diffs have reached `kAggregatorMemoryLimit`.
class Bloom {
 public:
  Bloom();

  void Add(const Diff& diff);

  /// False if no diff wrote the key or destroyed its account.
  bool MayTouch(const Key& key) const;

  /// The expected share of false positives.
  double ErrorRate() const;

 private:
  void Insert(uint64_t item);
  bool Contains(uint64_t item) const;

  std::vector<bool> bits_;
  uint64_t items_ = 0;
};

}  // namespace cv::snapshot
