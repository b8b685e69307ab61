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

CV_RECORD(BlobTxSidecar, CV_CAMEL_FIELD(Blobs).OmitEmpty(), CV_CAMEL_FIELD(Commitments).OmitEmpty(),
          CV_CAMEL_FIELD(Proofs).OmitEmpty());

}  // namespace cv::chain
