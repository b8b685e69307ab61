#pragma once

#include "base/hash.h"
#include "codec/rlp/raw.h"

namespace cv::trie {

/// The child slots of a branch that a nibble selects. One more, `kTerminator`, holds its value.
inline constexpr uint8_t kBranchWidth = 16;

/// How a parent refers to a node: by its hash, or by its encoding if that is shorter than one.
/// The default value refers to none.
class NodeRef {
 public:
  constexpr NodeRef() = default;
  explicit NodeRef(const cv::Hash& hash) : bytes_(hash), size_(HashLength) {}

  /// A root is hashed however short its encoding is.
  static NodeRef To(ByteView encoding, bool is_root = false);

  bool IsEmpty() const { return size_ == 0; }
  bool IsHash() const { return size_ == HashLength; }

  /// Requires `IsHash()`.
  const cv::Hash& Hash() const { return bytes_; }

  /// Writes the parent's RLP item, for which `out` has `kMaxSize` bytes, and gives its end.
  uint8_t* Put(uint8_t* out) const {
    if (IsEmpty() || IsHash()) {
      *out++ = rlp::kStringTag + size_;
    }
    // A copy of a fixed size is two moves, where one of `size_` bytes would be a call.
    std::memcpy(out, bytes_.data(), HashLength);
    return out + size_;
  }

  static constexpr size_t kMaxSize = 1 + HashLength;

 private:
  cv::Hash bytes_;
  uint8_t size_ = 0;
};

/// Writes the RLP of nodes into a scratch buffer. Each encoding is valid until the next one.
class NodeEncoder {
 public:
  /// `key` is in nibbles, and ends with the terminator.
  ByteView Leaf(ByteView key, ByteView value);

  ByteView Extension(ByteView key, const NodeRef& child);

  /// `child` gives the `NodeRef` of a slot.
  ByteView Branch(const std::invocable<uint8_t> auto& child, ByteView value) {
    uint8_t* out = Begin(kBranchWidth * NodeRef::kMaxSize + rlp::BytesSize(value));
    for (uint8_t slot = 0; slot < kBranchWidth; ++slot) {
      out = child(slot).Put(out);
    }
    return End(rlp::PutBytes(out, value));
  }

 private:
  /// Makes room for the content of a list, and gives its start.
  uint8_t* Begin(size_t max_size);

  /// Begins a list with a key, and leaves room for one more item.
  uint8_t* BeginShort(ByteView key, size_t item_size);

  /// Puts the list's header before its content.
  ByteView End(const uint8_t* end);

  Bytes scratch_;
};

}  // namespace cv::trie
