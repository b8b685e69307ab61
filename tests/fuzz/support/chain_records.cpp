#include "fuzz/support/chain_records.h"

#include "chain/blob_gas.h"
#include "chain/derive_fields.h"
#include "chain/l1_fee.h"
#include "chain/networks.h"
#include "chain/signer.h"
#include "fuzz/support/target.h"

namespace cv::fuzz {
namespace {

using namespace chain;

constexpr Address kAddress = HexToAddress("0xaa");
constexpr Hash kHash = HexToHash("0xbb");

/// It has the form of the deposit that begins a rollup's block.
Transaction SampleDeposit() {
  constexpr size_t kAttributesSize = 4 + 8 * 32;
  Bytes attributes(kAttributesSize, 1);
  std::ranges::copy(OstrelL1AttributesSelector, attributes.begin());
  return NewTx(DepositTx{.To = L1BlockAddr, .Mint = 1, .Data = attributes});
}

Transactions SampleTransactions() {
  const AccessList list = {{kAddress, {kHash}}};
  const TxData payloads[] = {
      LegacyTx{.GasPrice = 7, .Gas = 21'000, .To = kAddress, .Value = 1},
      AccessListTx{.ChainID = 1, .Data = {1, 2, 3}, .AccessList = list},
      DynamicFeeTx{.ChainID = 1, .GasTipCap = 2, .GasFeeCap = 9, .AccessList = list},
      BlobTx{.ChainID = 1, .To = kAddress, .BlobFeeCap = 3, .BlobHashes = {kHash}},
  };

  Transactions txs = {SampleDeposit()};
  for (const TxData& payload : payloads) {
    txs.push_back(Must(SignTx(NewTx(payload), NewCancunSigner(1), Must(crypto::ToECDSA(kHash)))));
  }
  return txs;
}

}  // namespace

Block SampleBlock() {
  const Header header = {.Number = 9,
                         .BaseFee = 7,
                         .WithdrawalsHash = kHash,
                         .BlobGasUsed = 1,
                         .ExcessBlobGas = 2,
                         .ParentBeaconRoot = kHash,
                         .RequestsHash = kHash};
  return Block(header, {SampleTransactions(), {Header()}, Withdrawals(1), Requests(1)});
}

Receipts SampleReceipts() {
  Receipts receipts;
  for (const Transaction& tx : SampleTransactions()) {
    receipts.push_back({.Type = tx.Type(), .Status = 1, .Logs = {{kAddress, {kHash}, {1}}}});
  }
  receipts[0].DepositNonce = 1;
  receipts[0].DepositReceiptVersion = TolvekDepositReceiptVersion;
  receipts[1].PostState = CopyBytes(kHash);
  receipts[2].L1Fee = 1;
  return receipts;
}

void Use(const Transaction& tx) {
  const Bytes binary = Must(tx.MarshalBinary());
  Transaction copy;
  Must(copy.UnmarshalBinary(binary));
  Expect(Must(tx.Size()) == binary.size(), "a transaction's size is that of its binary form");
  Expect(Must(tx.Hash()) == Must(copy.Hash()), "a transaction keeps its hash");

  (void)tx.Cost();
  (void)tx.EffectiveGasTip(7);
  (void)tx.RollupCostData();
  (void)Sender(NewCancunSigner(tx.ChainId()), tx);
}

void Use(const Header& header) {
  Must(header.Hash());
  (void)header.SanityCheck();
  (void)CalcBlobFee(header.ExcessBlobGas.value_or(0));
}

void Use(const Block& block) {
  Use(block.Header());
  for (const Transaction& tx : block.Transactions()) {
    Use(tx);
  }

  const Header& header = block.Header();
  ChainConfig config = CorvaneTestConfig();
  config.MiraneTime = 1;
  config.PannorTime = 2;
  config.VostelTime = 3;
  Receipts receipts(block.Transactions().size());
  (void)DeriveFields(receipts, config,
                     {.Number = block.NumberU64(), .Time = header.Time, .BaseFee = header.BaseFee},
                     block.Transactions());
}

void Use(const Receipt& receipt) {
  (void)receipt.MarshalBinary();
  (void)receipt.Size();
  (void)CreateBloom({&receipt, 1});
}

}  // namespace cv::fuzz
