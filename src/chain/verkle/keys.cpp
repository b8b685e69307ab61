#include "chain/verkle/keys.h"

#include "base/metrics/registry.h"
#include "crypto/banderwagon/commitment.h"

namespace cv::chain::verkle {
namespace {

using banderwagon::CommitVector;
using banderwagon::Scalar;
using banderwagon::ScalarFromLittleEndian;

/// A stem comes from the commitment to this, the address and the tree index, in 16-byte pieces:
/// the kind of hash, and the 64 bytes that it takes in.
constexpr Scalar kDomainTag(2 + 256 * 64);

// Named after the verkle tries, which the cache serves.
const auto cache_hit_gauge = metrics::NewRegistered<metrics::Gauge>("trie/verkle/cache/hit");
const auto cache_miss_gauge = metrics::NewRegistered<metrics::Gauge>("trie/verkle/cache/miss");

/// The point's own bytes, reversed, where EIP-6800 now maps it to a scalar: stored keys depend on
/// this.
Stem StemFromPoint(const Point& point) {
  Hash bytes = point.Encode();
  std::ranges::reverse(bytes);
  return StemOf(bytes);
}

}  // namespace

Point EvaluateAddressPoint(ByteView address) {
  const Bytes padded = LeftPadBytes(address, 32);
  return CommitVector(std::array{kDomainTag, ScalarFromLittleEndian(ByteView(padded).first(16)),
                                 ScalarFromLittleEndian(ByteView(padded).subspan(16, 16))});
}

Hash GetTreeKeyWithEvaluatedAddress(const Point& address, const LeafPosition& position) {
  const U256& index = position.TreeIndex;
  const banderwagon::Term halves[] = {{3, Scalar({index[0], index[1], 0, 0})},
                                      {4, Scalar(index >> 128)}};
  return KeyOf(StemFromPoint(address + Commit(halves)), position.SubIndex);
}

Hash BasicDataKeyWithEvaluatedAddress(const Point& address) {
  return KeyOf(StemFromPoint(address), BasicDataLeafKey);
}

Hash CodeChunkKeyWithEvaluatedAddress(const Point& address, const U256& chunk) {
  return GetTreeKeyWithEvaluatedAddress(address, CodeChunkIndex(chunk));
}

Hash StorageSlotKeyWithEvaluatedAddress(const Point& address, ByteView slot_key) {
  return GetTreeKeyWithEvaluatedAddress(address, StorageIndex(slot_key));
}

Point PointCache::Get(ByteView address) {
  const Bytes key = CopyBytes(address);
  const MutexLock lock(mutex_);
  if (const std::optional<Point> cached = points_.Get(key)) {
    cache_hit_gauge->Inc(1);
    return *cached;
  }

  cache_miss_gauge->Inc(1);
  const Point point = EvaluateAddressPoint(address);
  points_.Add(key, point);
  return point;
}

Stem PointCache::GetStem(ByteView address) { return StemFromPoint(Get(address)); }

}  // namespace cv::chain::verkle
