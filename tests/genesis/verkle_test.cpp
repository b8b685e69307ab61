/*
 * Writes genesis allocations into verkle tries and checks their roots. FlushAlloc stores an
 * allocation so that a second database on the same disk can open it again, and HashAlloc must
 * reach the same root in a store of its own. The last test goes through Genesis, where ToBlock
 * takes the caller's tries and Commit takes a way to open them.
 */
#include "chain/networks.h"
#include "genesis/alloc_state.h"
#include "genesis/genesis.h"
#include "state/database.h"
#include "state/state_db.h"
#include "state/verkle/verkle_tries.h"
#include "support/matchers.h"
#include "trie/triedb/pathdb/database.h"

namespace cv::genesis {
namespace {

/// A state database over verkle tries in a path-keyed backend.
struct VerkleState {
  // By default each state gets a disk of its own. Passing a shared disk lets a second state open
  // what the first has written.
  explicit VerkleState(std::shared_ptr<storage::Database> disk = storage::NewMemoryDatabase())
      : Tries(pathdb::NewTrieDatabase(std::move(disk), {}, {.IsVerkle = true})) {}

  // Must be declared before States, whose initializer uses it: members are initialized in the
  // order of their declaration.
  triedb::Database Tries;
  state::Database States{Tries, nullptr, &state::VerkleTrieOpener()};
};

constexpr Address kContract = HexToAddress("0xc0de");
constexpr Address kEmpty = HexToAddress("0xe");

TEST(VerkleAlloc, ReopensWithTheSameRootAndValues) {
  chain::GenesisAlloc alloc;
  // An account without any content must still be found after reopening.
  alloc[kEmpty] = {};
  chain::Account& account = alloc[kContract];
  // Verkle tries keep code in chunks of 31 bytes, and the first 128 of them, 3968 bytes, lie with
  // the account's header. 4000 bytes go beyond that. The two slots, the lowest and the highest,
  // likewise lie far apart.
  account.Code = Bytes(4000, 0x5b);
  account.Balance = 7;
  account.Nonce = 3;
  account.Storage[Hash()] = MaxHash;
  account.Storage[MaxHash] = U256ToHash(1);

  const auto disk = storage::NewMemoryDatabase();
  VerkleState written(disk);
  const Hash root = Must(FlushAlloc(alloc, written.States));
  // Closing comes before the disk is opened again, so the second database works from what was
  // stored.
  ASSERT_OK(written.Tries.Close());
  VerkleState hashed;
  // A separate store gives the same root, so the root depends on the allocation and not on the
  // disk.
  EXPECT_THAT(HashAlloc(alloc, hashed.States), Gives(root));

  VerkleState reopened(disk);
  // Restarts the reopened database with the stored root as its base, before a state is opened at
  // that root.
  ASSERT_OK(reopened.Tries.Disable());
  ASSERT_OK(reopened.Tries.Enable(root));
  state::StateDB state = Must(state::StateDB::New(root, reopened.States));
  EXPECT_TRUE(state.Exist(kEmpty));
  EXPECT_EQ(state.GetBalance(kContract), 7);
  EXPECT_EQ(state.GetNonce(kContract), 3);
  EXPECT_EQ(CopyBytes(state.GetCode(kContract)), account.Code);
  EXPECT_EQ(state.GetState(kContract, Hash()), MaxHash);
  EXPECT_EQ(state.GetState(kContract, MaxHash), U256ToHash(1));
  // After nothing but reads the root must be unchanged. False keeps empty accounts, and kEmpty is
  // one.
  EXPECT_EQ(state.IntermediateRoot(false), root);
}

TEST(VerkleAlloc, MayBeEmptyButHoldsNoHugeBalance) {
  VerkleState empty;
  EXPECT_THAT(FlushAlloc({}, empty.States), Gives(chain::EmptyRootHash));

  chain::GenesisAlloc alloc;
  // 2^128 is the smallest balance that does not fit in 16 bytes; the largest that does is one
  // less.
  alloc[kContract].Balance = BigInt(U256(1) << 128);
  VerkleState hashed;
  EXPECT_THAT(HashAlloc(alloc, hashed.States), FailsWith(HasSubstr("balance too large")));
}

TEST(VerkleAlloc, IsHashedInTheTriesThatTheCallerGives) {
  Genesis genesis;
  genesis.Config = chain::MergedChainConfig(1);
  // Time 0 makes all three forks active in the genesis block itself, which IsVerkle depends on.
  genesis.Config->ShanghaiTime = genesis.Config->CancunTime = genesis.Config->VerkleTime = 0;
  genesis.Alloc[kContract].Balance = 7;
  ASSERT_TRUE(genesis.IsVerkle());

  VerkleState first;
  const chain::Block block = Must(genesis.ToBlock(&first.States));
  VerkleState hashed;
  EXPECT_THAT(HashAlloc(genesis.Alloc, hashed.States), Gives(block.Header().Root));

  // Giving no tries and giving merkle tries are refused alike, so no merkle root can end up in a
  // verkle genesis.
  const auto needs_tries = FailsWith(HasSubstr("needs verkle tries"));
  EXPECT_THAT(genesis.ToBlock(), needs_tries);
  triedb::Database merkle_tries(storage::NewMemoryDatabase());
  state::Database merkle(merkle_tries);
  EXPECT_THAT(genesis.ToBlock(&merkle), needs_tries);

  // Committed, the genesis opens its verkle tries as it is told.
  VerkleState committed;
  EXPECT_THAT(genesis.Commit(*committed.Tries.Disk(), committed.Tries),
              FailsWith(HasSubstr("no way to open verkle tries")));
  VerkleState opened;
  // The opener is what the failing call above lacks. A fresh state is used for each attempt, and
  // the stored block has the same root as the one from ToBlock.
  const chain::Block stored =
      Must(genesis.Commit(*opened.Tries.Disk(), opened.Tries, &state::VerkleTrieOpener()));
  EXPECT_EQ(stored.Header().Root, block.Header().Root);
}

}  // namespace
}  // namespace cv::genesis
