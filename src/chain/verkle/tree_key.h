#pragma once

#include "base/hash.h"

namespace cv::chain::verkle {

/// All of a tree key but its last byte, the suffix. The 256 leaves of a stem share one node.
struct Stem : FixedBytes<31> {};

inline Stem StemOf(const Hash& key) { return BytesTo<Stem>(ByteView(key).first(Stem::kSize)); }
inline uint8_t SuffixOf(const Hash& key) { return key[Stem::kSize]; }

inline Hash KeyOf(const Stem& stem, uint8_t suffix) {
  Hash key;
  std::ranges::copy(stem, key.begin());
  key[Stem::kSize] = suffix;
  return key;
}

}  // namespace cv::chain::verkle
