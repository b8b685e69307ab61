/*
 * Runs the chain types against test vectors loaded from files: blocks, the mainnet genesis,
 * transactions to accept or refuse, and signatures. Hex text from the JSON goes through BytesOf
 * and HashOf, the codec under test decodes it, and the outcome is compared with values that the
 * same vector publishes. SignerOf turns a fork's name into the signer that recovers a sender.
 * CV_REQUIRE_VECTORS comes before the first load in each test. Two tests also pin how many cases
 * there are, so that a shortened file cannot pass.
 */
#include "support/vectors.h"

#include <set>

#include "chain/block.h"
#include "chain/helpers.h"
#include "chain/networks.h"
#include "chain/signer.h"
#include "trie/stack_trie.h"

namespace cv::chain {
namespace {

Bytes BytesOf(const json::Value& value) { return FromHex(value.Text()); }
Hash HashOf(const json::Value& value) { return HexToHash(value.Text()); }

// Forks that the map leaves out, such as Byzantium, get the EIP-155 signer for chain 1, so an
// unknown name is checked under those rules and raises no error.
SignerPtr SignerOf(std::string_view fork) {
  const std::map<std::string_view, SignerPtr> signers = {
      {"Frontier", FrontierSigner()},   {"Homestead", HomesteadSigner()},
      {"EIP150", HomesteadSigner()},    {"Berlin", NewEIP2930Signer(1)},
      {"London", NewLondonSigner(1)},   {"Paris", NewLondonSigner(1)},
      {"Shanghai", NewLondonSigner(1)}, {"Cancun", NewCancunSigner(1)},
  };
  return signers.contains(fork) ? signers.at(fork) : NewEIP155Signer(1);
}

void CheckTransactions(const Block& block, const json::Value& vector) {
  ASSERT_EQ(block.Transactions().size(), vector["transactions"].Size());
  // The sizes were found equal above, so the index given to At stays in range as it advances once
  // per transaction. A failed ASSERT leaves this helper but not the calling test, which goes on to
  // its next vector.
  for (size_t i = 0; const Transaction& tx : block.Transactions()) {
    const Result<Address> from = Sender(SignerOf(vector["fork"].Text()), tx);
    ASSERT_OK(from);
    if (const auto sender = vector["transactions"].At(i++).Find("sender")) {
      EXPECT_EQ(*from, HexToAddress(sender->Text()));
    }

    const Result<Transaction> read = json::Unmarshal<Transaction>(Must(json::Marshal(tx)));
    ASSERT_OK(read);
    EXPECT_THAT(read->Hash(), Gives(Must(tx.Hash())));
    EXPECT_THAT(read->Size(), Gives(Must(tx.Size())));
  }
}

TEST(Vectors, BlocksKeepTheirBytesAndRoots) {
  CV_REQUIRE_VECTORS();
  const json::Value vectors = test::LoadVectors("blocks/blocks.json.gz");
  ASSERT_EQ(vectors.Size(), 111);

  for (const auto& [name, vector] : vectors.Members()) {
    SCOPED_TRACE(name);
    const json::Value published = vector["blockHeader"];
    const Bytes encoded = BytesOf(vector["rlp"]);
    const Result<Block> block = rlp::DecodeBytes<Block>(encoded);
    ASSERT_OK(block);
    EXPECT_THAT(rlp::EncodeToBytes(*block), Gives(encoded));
    EXPECT_THAT(block->Hash(), Gives(HashOf(published["hash"])));
    EXPECT_THAT(block->Size(), Gives(encoded.size()));
    EXPECT_THAT(json::Unmarshal<Header>(Must(json::Marshal(block->Header()))),
                Gives(block->Header()));

    trie::StackTrie hasher;
    // NewBlock gets an empty header, so the roots compared below are computed from the body and
    // cannot be copies of the ones that were decoded.
    const Header roots = Must(NewBlock({}, block->Body(), {}, hasher)).Header();
    EXPECT_EQ(roots.UncleHash, HashOf(published["uncleHash"]));
    EXPECT_EQ(roots.TxHash, HashOf(published["transactionsTrie"]));
    const auto withdrawals = published.Find("withdrawalsRoot");
    EXPECT_EQ(roots.WithdrawalsHash,
              withdrawals ? std::optional(HashOf(*withdrawals)) : std::nullopt);
    CheckTransactions(*block, vector);
  }
}

TEST(Vectors, MainnetGenesisHashesRight) {
  CV_REQUIRE_VECTORS();
  const json::Value vector = test::LoadVectors("genesis/mainnet.json");
  const Block block = Must(rlp::DecodeBytes<Block>(BytesOf(vector["genesis_rlp_hex"])));
  EXPECT_THAT(block.Hash(), Gives(HashOf(vector["genesis_hash"])));
  EXPECT_THAT(block.Hash(), Gives(MainnetGenesisHash));
}

TEST(Vectors, TransactionsAreAcceptedOrRefused) {
  CV_REQUIRE_VECTORS();
  // Rules of execution, which neither the codec nor a signer enforces.
  const std::set<std::string_view> elsewhere = {
      "TransactionException.INTRINSIC_GAS_TOO_LOW",
      "TransactionException.INITCODE_SIZE_EXCEEDED",
      "TransactionException.NONCE_TOO_BIG",
      "TransactionException.GASLIMIT_PRICE_PRODUCT_OVERFLOW",
      "TransactionException.GASPRICE_OVERFLOW",
      "TransactionException.PRIORITY_OVERFLOW",
      "TransactionException.VALUE_OVERFLOW",
      "TransactionException.PRIORITY_GREATER_THAN_MAX_FEE_PER_GAS_2",
  };

  size_t checked = 0;
  for (const auto& [name, vector] : test::LoadVectors("transactions/validity.json.gz").Members()) {
    // A failed decode is not asserted here, because for a case that must be refused the codec's
    // error counts as much as the signer's.
    const Result<Transaction> tx = FromBinary<Transaction>(BytesOf(vector["txbytes"]));
    for (const auto& [fork, expected] : vector["result"].Members()) {
      SCOPED_TRACE(fmt::format("{} {} {}", name, fork, expected["exception"].Text()));
      if (elsewhere.contains(expected["exception"].Text())) {
        continue;
      }
      ++checked;
      const Result<Address> from = tx ? Sender(SignerOf(fork), *tx) : tx.error();
      if (expected.Find("exception")) {
        EXPECT_THAT(from, Fails());
        continue;
      }
      // Stopping here on failure protects the next line: from holds a value only if tx does, so tx
      // can be dereferenced.
      ASSERT_THAT(from, Gives(HexToAddress(expected["sender"].Text())));
      EXPECT_THAT(tx->Hash(), Gives(HashOf(expected["hash"])));
    }
  }
  EXPECT_EQ(checked, 2527);
}

Transaction TxOf(const json::Value& value) { return Must(FromBinary<Transaction>(BytesOf(value))); }

crypto::PrivateKey KeyOf(const json::Value& vector) {
  return Must(crypto::ToECDSA(BytesOf(vector["key"])));
}

TEST(Vectors, SigningGivesThePublishedBytes) {
  CV_REQUIRE_VECTORS();
  const std::tuple<json::Value, std::string_view, SignerPtr> cases[] = {
      {test::LoadVectors("transactions/signing_legacy.json").At(0), "unsigned", HomesteadSigner()},
      {test::LoadVectors("transactions/signing_eip155.json"), "signingData", NewCancunSigner(1)},
  };
  for (const auto& [vector, input, signer] : cases) {
    // Comparing whole encodings needs a signature that is the same on every run, hence a nonce
    // that is not drawn at random.
    const Transaction tx = Must(SignTx(TxOf(vector[input]), signer, KeyOf(vector)));
    EXPECT_THAT(tx.MarshalBinary(), Gives(BytesOf(vector["signed"])));
  }
}

// The curve accepts (r, s) and (r, n - s) alike, where n is its order. The published signature
// uses the larger s, which Homestead refuses. Signing the same transaction again gives the same R
// but an s that Homestead takes, even though the Frontier signer made it.
TEST(Vectors, OnlyFrontierAcceptsAHighS) {
  CV_REQUIRE_VECTORS();
  const json::Value vector = test::LoadVectors("transactions/signing_legacy.json").At(1);
  const Transaction published = TxOf(vector["signed"]);
  const Address from = crypto::PubkeyToAddress(KeyOf(vector).Public());
  EXPECT_THAT(Sender(FrontierSigner(), published), Gives(from));
  EXPECT_THAT(Sender(HomesteadSigner(), published), FailsWith(ErrInvalidSig));

  const Transaction ours = Must(SignTx(TxOf(vector["unsigned"]), FrontierSigner(), KeyOf(vector)));
  EXPECT_EQ(ours.RawSignatureValues().R, published.RawSignatureValues().R);
  EXPECT_THAT(Sender(HomesteadSigner(), ours), Gives(from));
}

}  // namespace
}  // namespace cv::chain
