#pragma once

#include <functional>

#include "base/hash.h"

namespace cv::chain {

/// Computes the root of a trie whose keys arrive in ascending order.
class TrieHasher {
 public:
  virtual ~TrieHasher() = default;

  /// The root of all that was inserted since the last `Reset`.
  virtual cv::Hash Hash() = 0;
  virtual void Reset() = 0;

  /// Both views are valid only during the call.
  virtual Status Update(ByteView key, ByteView value) = 0;
};

/// A list whose elements a header commits to: `EncodeIndex` gives the trie value of one.
template <class List>
concept DerivableList = requires(const List& list, size_t index) {
  { list.size() } -> std::convertible_to<size_t>;
  { EncodeIndex(list, index) } -> std::same_as<Result<Bytes>>;
};

/// The root of the trie that maps the RLP of each index below `count` to `encode(index)`.
Result<Hash> DeriveSha(size_t count, const std::function<Result<Bytes>(size_t)>& encode,
                       TrieHasher& hasher);

Result<Hash> DeriveSha(const DerivableList auto& list, TrieHasher& hasher) {
  return DeriveSha(list.size(), [&](size_t index) { return EncodeIndex(list, index); }, hasher);
}

}  // namespace cv::chain
