#pragma once

#include "base/hash.h"

// Where the parts of an account lie among its leaves.
namespace cv::chain::verkle {

// Sub-indices in the header, which is tree index zero.
inline constexpr uint8_t BasicDataLeafKey = 0;
inline constexpr uint8_t CodeHashLeafKey = 1;
inline constexpr uint8_t kHeaderStorageOffset = 64;
inline constexpr uint8_t kCodeOffset = 128;

// Offsets of the big-endian numbers in the basic data.
inline constexpr size_t BasicDataVersionOffset = 0;
inline constexpr size_t BasicDataCodeSizeOffset = 5;
inline constexpr size_t BasicDataNonceOffset = 8;
inline constexpr size_t BasicDataBalanceOffset = 16;

inline constexpr size_t kLeavesPerStem = 256;
inline constexpr size_t kCodeBytesPerChunk = 31;

/// One leaf of an account. The tree index selects its stem.
struct LeafPosition {
  U256 TreeIndex;
  uint8_t SubIndex = 0;

  bool operator==(const LeafPosition&) const = default;
};

LeafPosition StorageIndex(ByteView slot_key);
LeafPosition CodeChunkIndex(const U256& chunk);

/// Cuts code into leaves: the number of leading bytes that are push data, then 31 bytes of code.
std::vector<Hash> ChunkifyCode(ByteView code);

}  // namespace cv::chain::verkle
