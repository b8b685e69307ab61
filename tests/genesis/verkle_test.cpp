#include "chain/networks.h"
#include "genesis/alloc_state.h"
#include "genesis/genesis.h"
#include "state/database.h"
#include "state/state_db.h"
#include "support/matchers.h"
#include "trie/triedb/pathdb/database.h"

namespace cv::genesis {
namespace {

triedb::Database VerkleTries(
    std::shared_ptr<storage::Database> disk = storage::NewMemoryDatabase()) {
  return pathdb::NewTrieDatabase(std::move(disk), {}, {.IsVerkle = true});
}
constexpr Address kContract = HexToAddress("0xc0de");
constexpr Address kEmpty = HexToAddress("0xe");

TEST(VerkleAlloc, ReopensWithTheSameRootAndValues) {
  chain::GenesisAlloc alloc;
  alloc[kEmpty] = {};
  chain::Account& account = alloc[kContract];
  account.Code = Bytes(4000, 0x5b);
  account.Balance = 7;
  account.Nonce = 3;
  account.Storage[Hash()] = MaxHash;
  account.Storage[MaxHash] = U256ToHash(1);

  const auto disk = storage::NewMemoryDatabase();
  triedb::Database written = VerkleTries(disk);
  const Hash root = Must(FlushAlloc(alloc, written));
  ASSERT_OK(written.Close());
  triedb::Database hashed = VerkleTries();
  EXPECT_THAT(HashAlloc(alloc, hashed), Gives(root));

  triedb::Database reopened = VerkleTries(disk);
  ASSERT_OK(reopened.Disable());
  ASSERT_OK(reopened.Enable(root));
  state::Database database(reopened);
  state::StateDB state = Must(state::StateDB::New(root, database));
  EXPECT_TRUE(state.Exist(kEmpty));
  EXPECT_EQ(state.GetBalance(kContract), 7);
  EXPECT_EQ(state.GetNonce(kContract), 3);
  EXPECT_EQ(CopyBytes(state.GetCode(kContract)), account.Code);
  EXPECT_EQ(state.GetState(kContract, Hash()), MaxHash);
  EXPECT_EQ(state.GetState(kContract, MaxHash), U256ToHash(1));
  EXPECT_EQ(state.IntermediateRoot(false), root);
}

TEST(VerkleAlloc, MayBeEmptyButHoldsNoHugeBalance) {
  triedb::Database tries = VerkleTries();
  EXPECT_THAT(FlushAlloc({}, tries), Gives(chain::EmptyRootHash));

  chain::GenesisAlloc alloc;
  alloc[kContract].Balance = BigInt(U256(1) << 128);
  triedb::Database hashed = VerkleTries();
  EXPECT_THAT(HashAlloc(alloc, hashed), FailsWith(HasSubstr("balance too large")));
}

TEST(VerkleAlloc, IsHashedInTheTriesThatTheCallerGives) {
  Genesis genesis;
  genesis.Config = chain::MergedChainConfig(1);
  genesis.Config->ShanghaiTime = genesis.Config->CancunTime = genesis.Config->VerkleTime = 0;
  genesis.Alloc[kContract].Balance = 7;
  ASSERT_TRUE(genesis.IsVerkle());

  triedb::Database tries = VerkleTries();
  const chain::Block block = Must(genesis.ToBlock(&tries));
  triedb::Database hashed = VerkleTries();
  EXPECT_THAT(HashAlloc(genesis.Alloc, hashed), Gives(block.Header().Root));

  const auto needs_tries = FailsWith(HasSubstr("needs verkle tries"));
  EXPECT_THAT(genesis.ToBlock(), needs_tries);
  triedb::Database merkle(storage::NewMemoryDatabase());
  EXPECT_THAT(genesis.ToBlock(&merkle), needs_tries);
}

}  // namespace
}  // namespace cv::genesis
