#include "deployer/pipeline/record_signer.h"

#include "chain/signer.h"

namespace cv::deployer::pipeline {

Status CheckRecordSigner(const Ledger& record, const Address& account, const RecordLookup& lookup,
                         const log::Logger& logger) {
  size_t with_bytes = 0;
  size_t by_hash = 0;
  for (const RecordedTransaction& recorded : record.All()) {
    ++(recorded.Raw ? with_bytes : by_hash);
  }
  const std::vector<chain::Transaction> versions =
      CV_TRY(record.Versions(lookup), "failed to read the transactions of the record");
  for (const chain::Transaction& tx : versions) {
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
  // What the node can't tell of is no refusal: the run goes on as the record has it.
  if (by_hash > 0 && versions.size() == with_bytes) {
    logger.Warn(
        "the node has no copy of the transactions that the record keeps by their hashes alone, "
        "so the key that signed them can't be checked",
        "transactions", by_hash);
  }
  return {};
}

}  // namespace cv::deployer::pipeline
