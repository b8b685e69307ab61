#include "chain/derive_fields.h"

#include "chain/l1_fee.h"
#include "chain/signer.h"
#include "crypto/contract_address.h"

namespace cv::chain {
namespace {

Status DeriveFromTransaction(Receipt& receipt, const Transaction& tx, const BlockInfo& block,
                             const SignerPtr& signer) {
  receipt.Type = tx.Type();
  receipt.TxHash = CV_TRY(tx.Hash());
  receipt.EffectiveGasPrice = tx.EffectiveGasPrice(block.BaseFee);
  if (tx.Type() == BlobTxType) {
    receipt.BlobGasUsed = tx.BlobGas();
    receipt.BlobGasPrice = block.BlobGasPrice;
  }

  receipt.ContractAddress = {};
  if (!tx.To()) {
    const Address from = Sender(signer, tx).value_or(Address());
    receipt.ContractAddress =
        crypto::CreateAddress(from, receipt.DepositNonce.value_or(tx.Nonce()));
  }
  return {};
}

void DerivePositions(Receipts& receipts, const BlockInfo& block) {
  uint64_t tx_index = 0;
  uint64_t log_index = 0;
  uint64_t gas_before = 0;
  for (Receipt& receipt : receipts) {
    receipt.BlockHash = block.Hash;
    receipt.BlockNumber = block.Number;
    receipt.TransactionIndex = tx_index++;
    receipt.GasUsed = receipt.CumulativeGasUsed - gas_before;
    gas_before = receipt.CumulativeGasUsed;

    for (Log& log : receipt.Logs) {
      log.BlockNumber = block.Number;
      log.BlockHash = block.Hash;
      log.TxHash = receipt.TxHash;
      log.TxIndex = receipt.TransactionIndex;
      log.Index = log_index++;
    }
  }
}

void DeriveL1Fee(Receipt& receipt, const Transaction& tx, const L1GasParams& params) {
  const L1Cost cost = params.CostFunc(tx.RollupCostData());
  receipt.L1Fee = cost.Fee;
  receipt.L1GasUsed = cost.GasUsed;
  receipt.L1GasPrice = params.L1BaseFee;
  receipt.L1BlobBaseFee = params.L1BlobBaseFee;
  receipt.FeeScalar = params.FeeScalar;
  receipt.L1BaseFeeScalar = params.L1BaseFeeScalar;
  receipt.L1BlobBaseFeeScalar = params.L1BlobBaseFeeScalar;
}

}  // namespace

Status DeriveFields(Receipts& receipts, const ChainConfig& config, const BlockInfo& block,
                    const Transactions& txs) {
  if (receipts.size() != txs.size()) {
    return Error("transaction and receipt count mismatch");
  }

  const SignerPtr signer = MakeSigner(config, block.Number, block.Time);
  for (size_t i = 0; i < txs.size(); ++i) {
    CV_TRY(DeriveFromTransaction(receipts[i], txs[i], block, signer));
  }
  DerivePositions(receipts, block);

  if (txs.size() < 2 || !config.IsCorvaneOstrel(block.Number)) {
    return {};
  }
  const L1GasParams params = CV_TRY(ExtractL1GasParams(config, block.Time, txs.front().Data()));
  for (size_t i = 0; i < txs.size(); ++i) {
    if (!txs[i].IsDepositTx()) {
      DeriveL1Fee(receipts[i], txs[i], params);
    }
  }
  return {};
}

}  // namespace cv::chain
