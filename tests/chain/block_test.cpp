/*
 * Checks how headers, blocks and requests are encoded, bounded and hashed. Building a block
 * derives the header's list hashes from the body through a trie hasher, so an encoding error in
 * one transaction surfaces from the block's construction. Much of the rest turns on the difference
 * between a value that is absent and one that is empty.
 */
#include "chain/block.h"

#include "chain/conditional.h"
#include "chain/hashes.h"
#include "chain/helpers.h"
#include "trie/stack_trie.h"

namespace cv::chain {
namespace {

TEST(Header, ReadsJSONAsNodesWriteIt) {
  const Header header{.Number = 3, .BaseFee = 7};
  // The changes are appended after the object's own members, so the later of two equal keys must
  // win. A null then counts as a missing field.
  EXPECT_THAT(ReadChanged(header, R"("extraData":null)"),
              FailsWith("missing required field 'extraData' for Header"));
  // A null leaves these two optional fields at their zero values, and the unknown "size" is
  // ignored.
  EXPECT_THAT(ReadChanged(header, R"("miner":null,"nonce":null,"size":1)"), Gives(header));
  for (const std::string_view key : {"requestsRoot", "requestsHash"}) {
    EXPECT_EQ(Must(ReadChanged(header, fmt::format(R"("{}":"{}")", key, MaxHash))).RequestsHash,
              MaxHash);
  }
}

TEST(Header, FillsGapsInItsOptionalTail) {
  const Bytes encoded = Must(rlp::EncodeToBytes(Header{.ParentBeaconRoot = MaxHash}));
  // A later optional field can only be found by position, so the four unset ones before it are
  // each written as an empty 0x80. The unset field after it is dropped altogether.
  EXPECT_THAT(Bytes2Hex(encoded), testing::EndsWith("0080808080a0" + Bytes2Hex(MaxHash)));
}

TEST(Header, ChecksItsBounds) {
  // The difficulty limit is 80 bits: 1 << 79 needs exactly 80, while 1 << 80 needs 81.
  EXPECT_OK((Header{.Difficulty = BigInt(1) << 79, .Extra = Bytes(102'400)}.SanityCheck()));
  EXPECT_THAT(Header{.Difficulty = BigInt(1) << 80}.SanityCheck(),
              FailsWith("too large block difficulty: bitlen 81"));
  EXPECT_THAT(Header{.Extra = Bytes(102'401)}.SanityCheck(),
              FailsWith("too large block extradata: size 102401"));

  const Header header{.Number = 5, .Time = 9};
  // Both bounds are inclusive: number 5 meets a minimum of 5, and time 9 a maximum of 9.
  EXPECT_OK(header.CheckTransactionConditional({.BlockNumberMin = 5, .TimestampMax = 9}));
  EXPECT_THAT(header.CheckTransactionConditional({.BlockNumberMax = 4}),
              FailsWith("failed block number maximmum constraint"));
}

TEST(Block, TellsAbsentListsFromEmptyOnes) {
  trie::StackTrie hasher;
  // The body has no withdrawals, so the hash given in the header must be cleared and not carried
  // over.
  const Block bare = Must(NewBlock({.WithdrawalsHash = MaxHash}, {}, {}, hasher));
  EXPECT_TRUE(bare.Header().EmptyBody() && bare.Header().EmptyReceipts());
  EXPECT_EQ(bare.Header().WithdrawalsHash, std::nullopt);

  const Block block =
      Must(NewBlock({}, {.Withdrawals = Withdrawals(), .Requests = Requests()}, {}, hasher));
  EXPECT_EQ(block.Header().WithdrawalsHash, EmptyRootHash);
  EXPECT_EQ(block.Header().RequestsHash, EmptyRootHash);
  // Lists that are present but empty still take a byte each, giving four 0xc0 items here against
  // two for the bare body.
  EXPECT_THAT(rlp::EncodeToBytes(block.Body()), Gives(FromHex("c4c0c0c0c0")));
  EXPECT_THAT(rlp::EncodeToBytes(bare.Body()), Gives(FromHex("c2c0c0")));
}

TEST(Block, SealingKeepsTheWholeBody) {
  const Transaction tx = NewTx(LegacyTx{.Nonce = 1});
  const Block block({}, {.Transactions = {Transaction(), tx}, .Requests = Requests(1)});
  // The hash is asked for before sealing, so that one remembered by the block would show if the
  // sealed copy wrongly took it over.
  const Hash unsealed = Must(block.Hash());

  const Block sealed = block.WithSeal({.Number = 1});
  EXPECT_NE(Must(sealed.Hash()), unsealed);
  EXPECT_EQ(sealed.Requests(), block.Requests());
  EXPECT_EQ(sealed.Transaction(Must(tx.Hash())).value().Nonce(), 1);
  EXPECT_FALSE(sealed.Transaction(MaxHash));
}

TEST(DeriveSha, FeedsLongListsInKeyOrderAndReportsFailures) {
  trie::StackTrie hasher;
  // Keys are RLP-encoded indexes, and a stack trie needs them in ascending order. Index 0 encodes
  // as 0x80, so it belongs after 1 to 127 and before 128 (0x8180). With 300 items, keys of one,
  // two and three bytes all occur.
  Transactions txs(300);
  EXPECT_OK(DeriveSha(txs, hasher));

  txs[200] = NewTx(LegacyTx{.Value = -1});
  EXPECT_THAT(NewBlock({}, {.Transactions = txs}, {}, hasher), FailsWith(rlp::ErrNegativeBigInt));
}

TEST(Request, RoundTripsAndRefusesOtherForms) {
  Request request{{.WithdrawalCredentials = MaxHash, .Amount = 32, .Index = 1}};
  request.Inner.PublicKey[0] = 1;
  EXPECT_THAT(rlp::DecodeBytes<Request>(Must(rlp::EncodeToBytes(request))), Gives(request));
  EXPECT_THAT(json::Unmarshal<Request>(Must(json::Marshal(request))), Gives(request));

  // The first byte is the request's type. Alone it is too short, and type 1 is not supported even
  // with a well-formed empty list behind it.
  EXPECT_THAT(FromBinary<Request>(Bytes{0}), FailsWith(ErrShortTypedRequest));
  EXPECT_THAT(FromBinary<Request>(Bytes{1, 0xC0}), FailsWith(ErrRequestTypeNotSupported));
  EXPECT_THAT(rlp::DecodeBytes<Request>(Bytes{0xC0}), FailsWith("untyped request"));
  EXPECT_THAT(ReadChanged(request, R"("pubkey":"0x")"),
              FailsWith("field 'pubkey' has wrong length, need 48 items"));
}

}  // namespace
}  // namespace cv::chain
