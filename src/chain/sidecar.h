#pragma once

#include "base/record.h"
#include "crypto/kzg.h"

namespace cv::chain {

/// The blobs that travel beside a transaction but never enter a block: one entry of each list
/// for each blob.
struct BlobTxSidecar {
  std::vector<kzg::Blob> Blobs;
  std::vector<kzg::Commitment> Commitments;
  std::vector<kzg::Proof> Proofs;

  /// A versioned hash for each commitment, zero for those without a blob. Fails if a blob has no
  /// commitment.
  Result<std::vector<Hash>> BlobHashes() const;

  /// The bytes that the RLP of the three lists takes.
  uint64_t EncodedSize() const;

  bool operator==(const BlobTxSidecar&) const = default;
};

CV_RECORD(BlobTxSidecar, CV_FIELD(Blobs, "blobs").OmitEmpty(),
          CV_FIELD(Commitments, "commitments").OmitEmpty(), CV_FIELD(Proofs, "proofs").OmitEmpty());

}  // namespace cv::chain
