#pragma once

#include <span>

#include "chain/tx_data.h"

namespace cv::txmgr {

/// The blobs with their commitments and proofs.
Result<chain::BlobTxSidecar> MakeSidecar(std::span<const kzg::Blob> blobs);

/// The blob transaction that says all that `plain` does, which must have a recipient. Fails if an
/// amount takes more than 256 bits.
Result<chain::BlobTx> FinishBlobTx(const chain::DynamicFeeTx& plain, const BigInt& blob_fee_cap,
                                   std::vector<Hash> hashes,
                                   std::shared_ptr<const chain::BlobTxSidecar> sidecar);

}  // namespace cv::txmgr
