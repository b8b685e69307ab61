#include "deployer/pipeline/record_signer.h"

#include "chain/signer.h"

namespace cv::deployer::pipeline {

Status CheckRecordSigner(const Ledger& record, const Address& account) {
  for (const chain::Transaction& tx : CV_TRY(record.Versions(/*lookup=*/{}))) {
    // Each by the chain that it names: a chain id that the intent no longer has is the refusal of
    // the check of the node, which names it.
    const std::optional<BigInt> chain_id =
        tx.Protected() ? std::optional(tx.ChainId()) : std::nullopt;
    const Address signer =
        CV_TRY(chain::Sender(chain::LatestSignerForChainID(chain_id), tx),
               "failed to recover the signer of the transaction recorded at nonce {}", tx.Nonce());
    if (signer != account) {
      return Errorf(
          "the work directory's transactions were signed by {}, but the key given is that of {}: "
          "give the key that deployed it, or use a new work directory",
          signer.Hex(), account.Hex());
    }
  }
  return {};
}

}  // namespace cv::deployer::pipeline
