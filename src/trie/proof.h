#pragma once

#include <span>

#include "base/hash.h"
#include "storage/key_value.h"

namespace cv::trie {

/// Checks that `keys` and `values` are exactly what the trie with hash `root` holds from
/// `first_key` up to the last of `keys`, and tells whether it holds more beyond.
///
/// `proof` has what `Trie::Prove` wrote for those two keys. Without one, the range must be the
/// whole trie. Nothing but `root` has to be trusted.
Result<bool> VerifyRangeProof(const Hash& root, ByteView first_key, std::span<const Bytes> keys,
                              std::span<const Bytes> values, const storage::KeyValueReader* proof);

}  // namespace cv::trie
