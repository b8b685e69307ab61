#pragma once

#include "base/bytes.h"
#include "evm/word.h"

namespace cv::evm {

/// Beyond this size the price of memory no longer fits 64-bit arithmetic.
inline constexpr uint64_t kMaxPricedMemory = 0x1FFFFFFFE0;

/// A frame's memory: whole words that start as zero.
class Memory {
 public:
  Memory() = default;

  /// Works in `store`, which holds only zeros, and grows to `limit` bytes at most.
  Memory(Bytes store, size_t limit) : store_(std::move(store)), limit_(limit) {}

  size_t Len() const { return size_; }
  ByteView Data() const { return {store_.data(), size_}; }

  /// What the limit leaves for the frames that this one calls.
  size_t Room() const { return limit_ - size_; }

  /// The price of growing to hold `size` bytes, which is at most `kMaxPricedMemory`.
  uint64_t GrowthPrice(uint64_t size) const {
    return size > size_ ? TotalPrice(WordsFor(size)) - price_ : 0;
  }

  /// Grows to hold `size` bytes, which is more than it does and at most `kMaxPricedMemory`. False,
  /// and no change, if that is beyond the limit or cannot be had.
  [[nodiscard]] bool Resize(uint64_t size) {
    const uint64_t words = WordsFor(size);
    if (size > limit_ || (size > store_.size() && !ExtendStore(words * 32))) [[unlikely]] {
      return false;
    }
    size_ = words * 32;
    price_ = TotalPrice(words);
    return true;
  }

  /// Memory holds these bytes already.
  uint8_t* At(const U256& offset) { return store_.data() + offset.Uint64(); }

  /// Memory holds the area already; an empty one may lie anywhere.
  ByteSpan Area(const U256& offset, const U256& length) {
    return length.Uint64() == 0 ? ByteSpan() : ByteSpan(At(offset), length.Uint64());
  }

  /// Leaves this memory empty, and gives a store for the next one.
  Bytes Free();

 private:
  static constexpr uint64_t WordsFor(uint64_t size) { return (size + 31) / 32; }
  static constexpr uint64_t TotalPrice(uint64_t words) { return 3 * words + words * words / 512; }

  bool ExtendStore(size_t size);

  Bytes store_;  ///< Whole words, zero from `size_` on, so that most growth only moves `size_`.
  size_t size_ = 0;
  uint64_t price_ = 0;  ///< Of all of `size_`.
  size_t limit_ = 0;
};

}  // namespace cv::evm
