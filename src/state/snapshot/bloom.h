#pragma once

#include <vector>

#include "base/random.h"
#include "state/snapshot/diff.h"

namespace cv::snapshot {

/// The size at which the lowest diff layer is written to the disk layer.
inline constexpr uint64_t kAggregatorMemoryLimit = uint64_t{4} << 20;

/// A bloom filter of the keys that a stack of diffs touches. It errs for 2% of the others when the
/// diffs have reached `kAggregatorMemoryLimit`.
class Bloom {
 public:
  /// Cuts its items out of the hashes at places drawn from `random`, so that nobody can prepare
  /// keys that collide. Copies cut at the same places.
  explicit Bloom(const RandomSource& random = SystemRandom);

  void Add(const Diff& diff);

  /// False if no diff wrote the key or destroyed its account.
  bool MayTouch(const Key& key) const;

  /// The expected share of false positives.
  double ErrorRate() const;

 private:
  /// Where items are cut out of the hashes.
  struct Offsets {
    size_t Destruct;
    size_t Account;
    size_t Storage;
  };

  uint64_t DestructItem(const Hash& account) const;
  uint64_t WriteItem(const Key& key) const;
  void Insert(uint64_t item);
  bool Contains(uint64_t item) const;

  Offsets offsets_;
  std::vector<bool> bits_;
  uint64_t items_ = 0;
};

}  // namespace cv::snapshot
