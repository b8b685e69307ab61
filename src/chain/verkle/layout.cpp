#include "chain/verkle/layout.h"

namespace cv::chain::verkle {
namespace {

/// Not the 2^240 of EIP-6800 as it now stands: stored keys depend on this one.
constexpr U256 kMainStorageTreeIndex = uint64_t{1} << 31;

/// The position that many leaves after the first of the header.
LeafPosition PositionAt(const U256& leaf) { return {leaf >> 8, static_cast<uint8_t>(leaf[0])}; }

size_t PushDataSize(uint8_t opcode) {
  constexpr uint8_t kPush0 = 0x5f;
  constexpr uint8_t kPush32 = 0x7f;
  return opcode > kPush0 && opcode <= kPush32 ? opcode - kPush0 : 0;
}

}  // namespace

LeafPosition StorageIndex(ByteView slot_key) {
  const U256 slot = U256::FromBytes(slot_key);
  if (slot < kCodeOffset - kHeaderStorageOffset) {
    return PositionAt(kHeaderStorageOffset + slot);
  }
  LeafPosition position = PositionAt(slot);
  position.TreeIndex += kMainStorageTreeIndex;
  return position;
}

LeafPosition CodeChunkIndex(const U256& chunk) { return PositionAt(kCodeOffset + chunk); }

std::vector<Hash> ChunkifyCode(ByteView code) {
  std::vector<Hash> chunks;
  size_t instruction = 0;
  for (size_t start = 0; start < code.size(); start += kCodeBytesPerChunk) {
    while (instruction < start) {
      instruction += 1 + PushDataSize(code[instruction]);
    }

    Hash& chunk = chunks.emplace_back();
    chunk[0] = std::min(instruction - start, kCodeBytesPerChunk);
    std::copy_n(&code[start], std::min(code.size() - start, kCodeBytesPerChunk), &chunk[1]);
  }
  return chunks;
}

}  // namespace cv::chain::verkle
