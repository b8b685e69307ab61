/*
 * Tests how a genesis document becomes a block, a state and the first records of a chain. Blocks
 * are compared with published ones and with headers worked out by fork. The root hashed directly
 * from an allocation must equal the one obtained by writing it through the state database. The
 * last tests commit to a database in memory, read the records back by their raw keys, and try
 * documents that must be refused.
 */
#include "genesis/genesis.h"

#include <random>

#include "base/json/encode.h"
#include "chain/hashes.h"
#include "chain/networks.h"
#include "codec/rlp/decode.h"
#include "codec/rlp/encode.h"
#include "fixture.h"
#include "genesis/alloc_state.h"
#include "state/database.h"
#include "state/state_db.h"
#include "storage/schema.h"
#include "support/vectors.h"

namespace cv::genesis {
namespace {

/// The vectors may leave a balance out or call it "wei", and write zero as "0x".
Genesis GenesisOfVector(const json::Value& vector) {
  // These replacements work on the bare text, so they rely on String() writing no spaces between
  // keys and values.
  std::string text = ReplaceAll(vector.String(), R"("wei")", R"("balance")");
  // An account that begins with its code has no balance before it, so a zero one is put in front.
  text = ReplaceAll(text, R"({"code")", R"({"balance":"0","code")");
  text = ReplaceAll(text, R"("timestamp":"0x")", R"("timestamp":"0x0")");
  return Must(json::Unmarshal<Genesis>(text));
}

TEST(Genesis, GivesThePublishedBlocks) {
  CV_REQUIRE_VECTORS();
  const json::Value vectors = test::LoadVectors("genesis/blocks.json");
  // Without this, a file with no vectors would pass unnoticed.
  ASSERT_GT(vectors.Size(), 0U);

  for (const auto& [name, vector] : vectors.Members()) {
    const Genesis genesis = GenesisOfVector(vector);
    const Bytes expected = FromHex(vector["result"].Text());
    EXPECT_THAT(rlp::EncodeToBytes(Must(genesis.ToBlock())), Gives(expected)) << name;

    // Each vector gets a new database, so no state of an earlier one can help or disturb it. The
    // block that is committed must be the same as the one ToBlock computes.
    triedb::Database tries(storage::NewMemoryDatabase());
    EXPECT_THAT(rlp::EncodeToBytes(genesis.MustCommit(*tries.Disk(), tries)), Gives(expected))
        << name;
  }
}

TEST(Genesis, GivesTheMainNetworksBlockFromItsStateRoot) {
  CV_REQUIRE_VECTORS();
  const json::Value vector = test::LoadVectors("genesis/mainnet.json");
  const auto published =
      Must(rlp::DecodeBytes<chain::Block>(FromHex(vector["genesis_rlp_hex"].Text())));

  // The given state root stands in for the allocation, so the block can be checked without loading
  // any accounts.
  Genesis genesis{
      .Config = chain::MainnetChainConfig(),
      .Nonce = 66,
      .ExtraData = published.Header().Extra,
      .GasLimit = 5000,
      .Difficulty = uint64_t{1} << 34,
      .StateHash = HexToHash(vector["genesis_state_root"].Text()),
  };
  EXPECT_THAT(Must(genesis.ToBlock()).Hash(), Gives(HexToHash(vector["genesis_hash"].Text())));

  // The root and an allocation exclude each other; even one empty account is too many.
  genesis.Alloc[MaxAddress] = {};
  EXPECT_THAT(genesis.ToBlock(), FailsWith(HasSubstr("and non-empty state-allocation")));
}

TEST(Genesis, FillsInTheHeaderByItsForks) {
  Genesis genesis;
  // A document without a config still gets a default gas limit and difficulty, but none of the
  // fields that later forks brought.
  const chain::Header bare = Must(genesis.ToBlock()).Header();
  EXPECT_EQ(bare.GasLimit, 4'712'388U);
  EXPECT_EQ(bare.Difficulty, 131'072);
  EXPECT_EQ(bare.Root, chain::EmptyRootHash);
  EXPECT_FALSE(bare.BaseFee || bare.WithdrawalsHash || bare.ParentBeaconRoot);

  genesis.Mixhash = MaxHash;
  genesis.BlobGasUsed = 3;
  // London brings the base fee, Shanghai the withdrawals and Cancun the beacon root and blob
  // fields. Prague begins at 1, so at timestamp 0 its requests are still absent.
  genesis.Config = {.LondonBlock = 0, .ShanghaiTime = 0, .CancunTime = 0, .PragueTime = 1};
  const chain::Block cancun = Must(genesis.ToBlock());
  EXPECT_EQ(cancun.Header().Difficulty, 0);
  EXPECT_EQ(cancun.Header().BaseFee, BigInt(1'000'000'000));
  EXPECT_EQ(cancun.Header().WithdrawalsHash, chain::EmptyRootHash);
  EXPECT_EQ(cancun.Header().ParentBeaconRoot, Hash());
  EXPECT_EQ(cancun.Header().ExcessBlobGas, 0U);
  EXPECT_EQ(cancun.Header().BlobGasUsed, 3U);
  EXPECT_TRUE(cancun.Withdrawals() && !cancun.Requests());

  // A fork is active from its very second: at timestamp 1 Prague counts.
  genesis.Timestamp = 1;
  EXPECT_EQ(Must(genesis.ToBlock()).Header().RequestsHash, chain::EmptyRootHash);
}

TEST(Genesis, HashesAnAllocationAsAStateWould) {
  // Few distinct values, so that there are runs of equal accounts, empty ones and zero slots.
  std::mt19937_64 random(1);
  chain::GenesisAlloc alloc;
  for (int number = 0; number < 700; ++number) {
    chain::Account& account = alloc[BigToAddress(number)];
    account = {.Code = Bytes(random() % 2, random() % 2), .Nonce = random() % 2};
    // Half of the accounts keep the balance they were made with, so that one left out and one
    // drawn as 0 both occur.
    if (random() % 2 == 0) {
      account.Balance = random() % 2;
    }
    for (uint64_t slots = random() % 3; slots > 0; --slots) {
      // The values are 0, 0x7f and 0xfe. Zero stands for an empty slot, 0x7f is its own RLP
      // encoding, and 0xfe needs a length prefix, so each form of encoding is met.
      account.Storage[U256ToHash(slots)] = U256ToHash(random() % 3 * 0x7f);
    }
  }

  triedb::Database tries(storage::NewMemoryDatabase());
  state::Database database(tries);
  // The two ways to the root must agree, one by hashing alone and the other by storing the state.
  EXPECT_THAT(HashAlloc(alloc), Gives(Must(FlushAlloc(alloc, database))));
  // 2^256 - 1 is the largest balance that fits 256 bits. One more, set below, must be refused by
  // all three functions, each naming the account.
  alloc[MaxAddress].Balance = (BigInt(1) << 256) - 1;
  ASSERT_OK(HashAlloc(alloc));
  EXPECT_OK(CheckAlloc(alloc));

  alloc[MaxAddress].Balance = BigInt(1) << 256;
  const auto names_the_account =
      FailsWith(HasSubstr("overflow: balance of " + MaxAddress.String()));
  EXPECT_THAT(HashAlloc(alloc), names_the_account);
  EXPECT_THAT(FlushAlloc(alloc, database), names_the_account);
  EXPECT_THAT(CheckAlloc(alloc), names_the_account);
}

TEST(Genesis, WritesItsDocumentAndReadsItBack) {
  Genesis genesis{.Nonce = 16, .GasLimit = 255, .Difficulty = 0, .BlobGasUsed = 0};
  genesis.Alloc[MaxAddress] = {.Balance = 1};

  const std::string text = Must(json::Marshal(genesis));
  // Optional fields that are unset are written as null, while the blob gas that was set to 0 stays
  // "0x0". The addresses that serve as keys of the allocation have no 0x prefix. Doubled braces
  // are single ones in the result.
  EXPECT_EQ(
      text,
      fmt::format(
          R"({{"config":null,"nonce":"0x10","timestamp":"0x0","extraData":"0x","gasLimit":"0xff",)"
          R"("difficulty":"0x0","mixHash":"{0}","coinbase":"{1}","alloc":{{"{2:x}":{{"balance":"0x1"}}}},)"
          R"("number":"0x0","gasUsed":"0x0","parentHash":"{0}","baseFeePerGas":null,)"
          R"("excessBlobGas":null,"blobGasUsed":"0x0"}})",
          Hash(), Address(), MaxAddress));
  EXPECT_THAT(json::Unmarshal<Genesis>(text), Gives(genesis));

  EXPECT_THAT(json::Unmarshal<Genesis>("{}"),
              FailsWith("missing required field 'gasLimit' for Genesis"));
  // The number 1 and the decimal string "2" are both accepted, as the error has moved on to the
  // next missing field.
  EXPECT_THAT(json::Unmarshal<Genesis>(R"({"gasLimit": 1, "difficulty": "2"})"),
              FailsWith("missing required field 'alloc' for Genesis"));
}

TEST(Genesis, CommitStartsAChain) {
  Genesis genesis{.Difficulty = 5};
  genesis.Alloc[MaxAddress] = {.Code = {1, 2}, .Balance = 9};
  const auto disk = storage::NewMemoryDatabase();
  triedb::Database tries(disk);
  const chain::Block block = genesis.MustCommit(*disk, tries);

  using storage::MakeKey;
  const Hash hash = Must(block.Hash());
  // Keys hold the block number as eight bytes, all zero for a genesis block.
  const Bytes zero(8);
  const auto text = [](const auto& value) {
    return CopyBytes(AsBytes(Must(json::Marshal(value))));
  };
  // These keys and values are the format on disk, so a change to any of them would make existing
  // databases unreadable. The total difficulty is the block's own 5. The body is an RLP list of
  // two empty lists, and the receipts are one empty list. The genesis has no config, so the
  // default with all Ethash changes is stored for it.
  const std::pair<Bytes, Bytes> records[] = {
      {MakeKey("LastBlock"), CopyBytes(hash)},
      {MakeKey("LastFast"), CopyBytes(hash)},
      {MakeKey("LastHeader"), CopyBytes(hash)},
      {MakeKey("h", zero, AsBytes("n")), CopyBytes(hash)},
      {MakeKey("h", zero, hash), Must(rlp::EncodeToBytes(block.Header()))},
      {MakeKey("h", zero, hash, AsBytes("t")), {5}},
      {MakeKey("H", hash), zero},
      {MakeKey("b", zero, hash), {0xc2, 0xc0, 0xc0}},
      {MakeKey("r", zero, hash), {0xc0}},
      {MakeKey("ethereum-config-", hash), text(chain::AllEthashProtocolChanges())},
      {MakeKey("ethereum-genesis-", hash), text(chain::GenesisAlloc(genesis.Alloc))},
  };
  for (const auto& [key, value] : records) {
    EXPECT_THAT(disk->Get(key), Gives(value)) << Bytes2Hex(key);
  }

  // A second trie database over the same disk proves that the state was written out and is not
  // merely held in memory by the first.
  triedb::Database reopened(disk);
  state::Database database(reopened);
  state::StateDB state = Must(state::StateDB::New(block.Header().Root, database));
  EXPECT_EQ(state.GetBalance(MaxAddress), 9);
  EXPECT_EQ(state.GetCodeSize(MaxAddress), 2U);
}

TEST(Genesis, CommitRefusesWhatCannotStartAChain) {
  // London at block 0 lacks the forks that must come before it. The Clique case has 96 bytes of
  // extra data, one less than the 32 + 65 that surround the signers, so there is no room for any.
  const std::pair<Genesis, std::string> cases[] = {
      {{.Number = 1}, "can't commit genesis block with number > 0"},
      {{.Config = chain::ChainConfig{.LondonBlock = 0}}, "unsupported fork ordering"},
      {{.Config = chain::AllCliqueProtocolChanges(), .ExtraData = Bytes(96)},
       "can't start clique chain without signers"},
  };
  triedb::Database tries(storage::NewMemoryDatabase());
  for (const auto& [genesis, message] : cases) {
    EXPECT_THAT(genesis.Commit(*tries.Disk(), tries), FailsWith(HasSubstr(message)));
  }
}

}  // namespace
}  // namespace cv::genesis
