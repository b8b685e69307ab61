/*
 * Checks receipts in their consensus, JSON and storage forms, and how the fields left out of
 * storage are filled in again. Deposits need the most care, since their nonce and version are
 * optional and the receipt root treats them differently from the binary form. Deriving fields
 * works in place on a block's receipts and its transactions, matched by position, and running
 * totals link each receipt to the one before.
 */
#include "chain/derive_fields.h"
#include "chain/derive_sha.h"
#include "chain/helpers.h"
#include "chain/networks.h"
#include "chain/stored_receipt.h"
#include "crypto/contract_address.h"
#include "support/vectors.h"
#include "trie/stack_trie.h"

namespace cv::chain {
namespace {

Log SomeLog() { return {.Address = MaxAddress, .Topics = {MaxHash}, .Data = {1, 2}}; }

// The bloom is computed from the receipt's logs, so they have to be set first.
Receipt WithLog(Receipt receipt) {
  receipt.Logs = {SomeLog()};
  receipt.Bloom = CreateBloom({&receipt, 1});
  return receipt;
}

// The source type may differ from T, which lets a plain tuple stand for an older layout of a
// receipt.
template <class T>
Result<T> Recode(const auto& value) {
  return rlp::DecodeBytes<T>(Must(rlp::EncodeToBytes(value)));
}

TEST(Receipt, TransferGivesThePublishedRoot) {
  CV_REQUIRE_VECTORS();
  const json::Value header = test::LoadVectors("blocks/blocks.json.gz")["Berlin_01"]["blockHeader"];
  // One plain transfer uses 21,000 gas and leaves no logs, so these two fields determine the
  // receipt and with it the root in the block header.
  const Receipts receipts = {{.Status = ReceiptStatusSuccessful, .CumulativeGasUsed = 21'000}};
  trie::StackTrie hasher;
  EXPECT_THAT(DeriveSha(receipts, hasher), Gives(HexToHash(header["receiptTrie"].Text())));
}

TEST(Receipt, RoundTripsInEveryForm) {
  // The cases cover a state root in place of a status, a typed receipt with logs, and deposit
  // nonces with and without a version. A nonce of 0 must stay distinct from none.
  const Receipt cases[] = {
      {.PostState = Bytes(32, 7), .CumulativeGasUsed = 1},
      WithLog({.Type = BlobTxType, .Status = 1}),
      {.Type = DepositTxType, .DepositNonce = 0},
      {.Type = DepositTxType, .DepositNonce = 5, .DepositReceiptVersion = 1},
  };
  for (const Receipt& receipt : cases) {
    EXPECT_THAT(FromBinary<Receipt>(Must(receipt.MarshalBinary())), Gives(receipt));
    EXPECT_THAT(Recode<Receipt>(receipt), Gives(receipt));
    EXPECT_THAT(json::Unmarshal<Receipt>(Must(json::Marshal(receipt))), Gives(receipt));

    Receipt stored = Must(Recode<ReceiptForStorage>(ReceiptForStorage{receipt}));
    // The storage form does not keep the type, so it has to be put back before comparing.
    stored.Type = receipt.Type;
    EXPECT_EQ(stored, receipt);
  }
}

TEST(Receipt, RootLeavesOutTheNonceOfAnUnversionedDeposit) {
  const Receipts receipts = {{.Type = DepositTxType, .DepositNonce = 5},
                             {.Type = DepositTxType, .DepositNonce = 5, .DepositReceiptVersion = 1},
                             {.Type = 5}};
  // Without a version the nonce must not enter the root: the item equals that of a deposit with no
  // nonce, although the binary form of the same receipt keeps it.
  EXPECT_THAT(EncodeIndex(receipts, 0),
              Gives(Must(Receipt{.Type = DepositTxType}.MarshalBinary())));
  // The item ends with the empty log list, nonce 5 and version 1.
  EXPECT_THAT(Bytes2Hex(Must(EncodeIndex(receipts, 1))), testing::EndsWith("c00501"));
  // For a type it does not know, the list encoding writes the type byte alone and reports no
  // error.
  EXPECT_THAT(EncodeIndex(receipts, 2), Gives(Bytes{5}));
}

TEST(Receipt, RefusesMalformedInput) {
  EXPECT_THAT(FromBinary<Receipt>(Bytes{2}), FailsWith(ErrShortTypedReceipt));
  EXPECT_THAT(FromBinary<Receipt>(Bytes{5, 0xC0}), FailsWith(ErrTxTypeNotSupported));
  // Post state and status share one place in the encoding, so a single byte 2 is read back as a
  // status, which it cannot be.
  EXPECT_THAT(Recode<Receipt>(Receipt{.PostState = {2}}), FailsWith("invalid receipt status 02"));
  EXPECT_THAT(ReadChanged(Receipt(), R"("logs":null)"),
              FailsWith("missing required field 'logs' for Receipt"));
  EXPECT_THAT(ReadChanged(Receipt(), R"("logs":[null])"), Fails());
}

TEST(Receipt, WritesOnlyTheKeysThatItHas) {
  EXPECT_EQ(KeysOf(Receipt()),
            "root status cumulativeGasUsed logsBloom logs transactionHash contractAddress gasUsed "
            "effectiveGasPrice? blockHash transactionIndex");

  // Only the low byte of the type is kept, so 0x17e becomes 0x7e, a deposit. An L1 fee of zero
  // counts as present and is written again, and the scalar loses its trailing zero.
  const Receipt read = Must(ReadChanged(
      Receipt(), R"("type":"0x17e","contractAddress":null,"l1FeeScalar":"0.6840","l1Fee":"0x0")"));
  EXPECT_EQ(read.Type, DepositTxType);
  EXPECT_THAT(json::Marshal(read),
              Gives(testing::EndsWith(R"("l1Fee":"0x0","l1FeeScalar":"0.684"})")));
}

TEST(Bloom, HoldsAddressesAndTopics) {
  const Bloom bloom = WithLog({}).Bloom;
  EXPECT_TRUE(bloom.Test(MaxAddress) && bloom.Test(MaxHash));
  // Addresses and topics go into the filter, but a log's data does not.
  EXPECT_FALSE(bloom.Test(SomeLog().Data));

  // The Keccak-256 of nothing begins c5d2 4601 86f7.
  Bloom of_nothing;
  // Each of the first three byte pairs of the hash sets one bit, chosen by its low 11 bits: 0xc5d2
  // & 0x7ff = 0x5d2.
  of_nothing.Add({});
  EXPECT_EQ(of_nothing.Big(), BigInt(1) << 0x5d2 | BigInt(1) << 0x601 | BigInt(1) << 0x6f7);
}

TEST(StoredReceipt, ReadsTheOlderLayouts) {
  const Log log = SomeLog();
  // Older logs also carried their position in the chain. The numbers and hashes after the data are
  // read and dropped, since the result must equal a log without them.
  const auto old_log = std::tuple(log.Address, log.Topics, log.Data, 1U, MaxHash, 2U, MaxHash, 3U);
  const auto read = [&](std::string_view scalar) {
    return Recode<ReceiptForStorage>(std::tuple(1U, 9U, std::vector{old_log}, 4U, 5U, 6U, scalar));
  };

  // The tuple holds no bloom, yet the expected receipt has one, so reading has to rebuild it from
  // the logs. The L1 gas used comes before the gas price in this layout.
  EXPECT_EQ(Receipt(Must(read("1.5"))), WithLog({.Status = 1,
                                                 .CumulativeGasUsed = 9,
                                                 .L1GasPrice = 5,
                                                 .L1GasUsed = 4,
                                                 .L1Fee = 6,
                                                 .FeeScalar = BigFloat::Quotient(3, 2)}));
  EXPECT_EQ(Must(read("")).FeeScalar, BigFloat());
  EXPECT_THAT(read("abc"), FailsWith("cannot parse fee scalar"));
}

TEST(DeriveFields, FillsInARollupBlock) {
  Bytes attributes(164);
  attributes[7] = 2;   // The base fee's scalar.
  attributes[64] = 1;  // A base fee of 2^24.
  const Transactions txs = {
      NewTx(DepositTx{.From = MaxAddress, .Data = attributes}),
      NewTx(BlobTx{.GasTipCap = 2, .GasFeeCap = 100, .BlobHashes = {{}, {}}}),
  };
  // Neither receipt has a type or hashes; those must come from the transaction at the same
  // position.
  const Receipts stored = {{.CumulativeGasUsed = 21'000, .Logs = {{}, {}}, .DepositNonce = 7},
                           {.CumulativeGasUsed = 63'000, .Logs = {{}}}};
  const BlockInfo block{.Hash = MaxHash, .Number = 5, .BaseFee = 90, .BlobGasPrice = 3};
  ChainConfig config = CorvaneTestConfig();
  config.PannorTime = config.VostelTime = 0;

  Receipts receipts = stored;
  ASSERT_OK(DeriveFields(receipts, config, block, txs));
  // A deposit without a recipient creates a contract. Its address comes from the sender and the
  // nonce stored in the receipt, as the transaction itself carries none.
  EXPECT_EQ(receipts[0].ContractAddress, crypto::CreateAddress(MaxAddress, 7));
  EXPECT_EQ(receipts[0].L1Fee, std::nullopt);
  const Hash hash = Must(txs[1].Hash());
  // Gas used is 63,000 - 21,000, the price is the base fee 90 plus the tip 2, and two blobs take 2
  // * 131,072 gas. The log has index 2 because the first receipt holds two. The L1 fee is 1600 * 2
  // * 2^24 / 10^6 = 53,687, rounded down.
  const Receipt expected{
      .Type = BlobTxType,
      .CumulativeGasUsed = 63'000,
      .Logs = {{.BlockNumber = 5, .TxHash = hash, .TxIndex = 1, .BlockHash = MaxHash, .Index = 2}},
      .TxHash = hash,
      .GasUsed = 42'000,
      .EffectiveGasPrice = 92,
      .BlobGasUsed = 262'144,
      .BlobGasPrice = 3,
      .BlockHash = MaxHash,
      .BlockNumber = 5,
      .TransactionIndex = 1,
      .L1GasPrice = 1 << 24,
      .L1BlobBaseFee = 0,
      .L1GasUsed = 1600,
      .L1Fee = 53'687,
      .L1BaseFeeScalar = 2,
      .L1BlobBaseFeeScalar = 0,
  };
  EXPECT_EQ(Must(json::Marshal(receipts[1])), Must(json::Marshal(expected)));

  // The earlier call wrote into the receipts, so a fresh copy is needed to show that block 4 gets
  // no L1 fee.
  receipts = stored;
  ASSERT_OK(DeriveFields(receipts, config, {.Number = 4}, txs));
  EXPECT_EQ(receipts[1].L1Fee, std::nullopt);
  EXPECT_THAT(DeriveFields(receipts, config, block, {}),
              FailsWith("transaction and receipt count mismatch"));
}

}  // namespace
}  // namespace cv::chain
