/*
 * Derives blob hashes from the commitments and computes the encoded size arithmetically, without
 * encoding anything.
 */
#include "chain/sidecar.h"

#include "codec/rlp/raw.h"

namespace cv::chain {
namespace {

template <ByteArray T>
uint64_t ListSize(const std::vector<T>& items) {
  // Items have one fixed size, so one product covers them: two 48-byte commitments take 2 * (1 +
  // 48) = 98 bytes, plus the list's head.
  return rlp::ListSize(items.size() * (rlp::HeadSize(T::kSize) + T::kSize));
}

}  // namespace

Result<std::vector<Hash>> BlobTxSidecar::BlobHashes() const {
  if (Blobs.size() > Commitments.size()) {
    return Errorf("sidecar has {} blobs but {} commitments", Blobs.size(), Commitments.size());
  }

  std::vector<Hash> hashes(Commitments.size());
  for (size_t i = 0; i < Blobs.size(); ++i) {
    hashes[i] = kzg::CalcBlobHashV1(Commitments[i]);
  }
  return hashes;
}

uint64_t BlobTxSidecar::EncodedSize() const {
  return ListSize(Blobs) + ListSize(Commitments) + ListSize(Proofs);
}

}  // namespace cv::chain
