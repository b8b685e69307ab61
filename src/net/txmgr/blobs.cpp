/*
 * Makes the sidecar of a set of blobs, and joins a sidecar with the fields of a dynamic-fee
 * transaction into a blob transaction. The blob transaction holds its amounts as 256-bit words
 * where the plain one has big integers, so each is narrowed, and a failure names the amount that
 * didn't fit.
 */
#include "net/txmgr/blobs.h"

namespace cv::txmgr {
namespace {

Result<U256> Narrow(const BigInt& amount, std::string_view name) {
  if (const std::optional<U256> word = amount.ToU256()) {
    return *word;
  }
  return Errorf("{} overflow", name);
}

}  // namespace

Result<chain::BlobTxSidecar> MakeSidecar(std::span<const kzg::Blob> blobs) {
  chain::BlobTxSidecar sidecar{.Blobs = {blobs.begin(), blobs.end()}};
  for (size_t i = 0; i < blobs.size(); ++i) {
    sidecar.Commitments.push_back(CV_TRY(kzg::BlobToCommitment(blobs[i]),
                                         "cannot compute KZG commitment of blob {} in tx candidate",
                                         i));
    // The proof is made for the commitment pushed just above, so the order matters. Entry i of
    // each list belongs to blob i.
    sidecar.Proofs.push_back(CV_TRY(
        kzg::ComputeBlobProof(blobs[i], sidecar.Commitments.back()),
        "cannot compute KZG proof for fast commitment verification of blob {} in tx candidate", i));
  }
  return sidecar;
}

Result<chain::BlobTx> FinishBlobTx(const chain::DynamicFeeTx& plain, const BigInt& blob_fee_cap,
                                   std::vector<Hash> hashes,
                                   std::shared_ptr<const chain::BlobTxSidecar> sidecar) {
  // `To` is dereferenced without a test, so a contract creation must be ruled out before, as
  // `AddBlobs` does.
  chain::BlobTx tx{.Nonce = plain.Nonce,
                   .Gas = plain.Gas,
                   .To = *plain.To,
                   .Data = plain.Data,
                   .BlobHashes = std::move(hashes),
                   .Sidecar = std::move(sidecar)};
  tx.ChainID = CV_TRY(Narrow(plain.ChainID, "ChainID"));
  tx.GasTipCap = CV_TRY(Narrow(plain.GasTipCap, "GasTipCap"));
  tx.GasFeeCap = CV_TRY(Narrow(plain.GasFeeCap, "GasFeeCap"));
  tx.BlobFeeCap = CV_TRY(Narrow(blob_fee_cap, "BlobFeeCap"));
  tx.Value = CV_TRY(Narrow(plain.Value, "Value"));
  return tx;
}

}  // namespace cv::txmgr
