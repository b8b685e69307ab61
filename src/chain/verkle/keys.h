#pragma once

#include "base/lru.h"
#include "base/mutex.h"
#include "chain/verkle/layout.h"
#include "chain/verkle/tree_key.h"
#include "crypto/banderwagon/point.h"

// The tree keys of an account's leaves. They share the address point: its address's share of the
// commitment that gives their stems.
namespace cv::chain::verkle {

using banderwagon::Point;

/// `address` has up to 32 bytes; of more, the first 32 count.
Point EvaluateAddressPoint(ByteView address);

Hash GetTreeKeyWithEvaluatedAddress(const Point& address, const LeafPosition& position);
Hash BasicDataKeyWithEvaluatedAddress(const Point& address);
Hash CodeChunkKeyWithEvaluatedAddress(const Point& address, const U256& chunk);
Hash StorageSlotKeyWithEvaluatedAddress(const Point& address, ByteView slot_key);

/// Remembers the most recently used address points. Any thread may use it.
class PointCache {
 public:
  explicit PointCache(size_t capacity) : points_(capacity) {}

  Point Get(ByteView address);

  /// The stem of the account's header.
  Stem GetStem(ByteView address);

 private:
  Mutex mutex_;
  lru::BasicLRU<Bytes, Point> points_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::chain::verkle
