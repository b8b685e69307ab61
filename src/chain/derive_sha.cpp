#include "chain/derive_sha.h"

#include "codec/rlp/raw.h"

namespace cv::chain {

Result<Hash> DeriveSha(size_t count, const std::function<Result<Bytes>(size_t)>& encode,
                       TrieHasher& hasher) {
  hasher.Reset();

  // Zero is encoded as 0x80, so in the order of the keys it follows the one-byte indices.
  const size_t one_byte_keys = std::min<size_t>(count, rlp::kStringTag);
  Bytes key;
  for (size_t position = 0; position < count; ++position) {
    const size_t index = position < one_byte_keys ? (position + 1) % one_byte_keys : position;
    key.clear();
    rlp::AppendUint64(key, index);
    CV_TRY(hasher.Update(key, CV_TRY(encode(index))));
  }
  return hasher.Hash();
}

}  // namespace cv::chain
