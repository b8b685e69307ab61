#include "genesis/alloc_state.h"
#include "state/database.h"
#include "state/state_db.h"
#include "support/matchers.h"

namespace cv::genesis {
namespace {

const triedb::Config kVerkle = {.IsVerkle = true, .PathDB = pathdb::Config()};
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
  triedb::Database written(disk, kVerkle);
  const Hash root = Must(FlushAlloc(alloc, written));
  ASSERT_OK(written.Close());
  EXPECT_THAT(HashAlloc(alloc, /*is_verkle=*/true), Gives(root));

  triedb::Database reopened(disk, kVerkle);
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
  triedb::Database tries(storage::NewMemoryDatabase(), kVerkle);
  EXPECT_THAT(FlushAlloc({}, tries), Gives(chain::EmptyRootHash));

  chain::GenesisAlloc alloc;
  alloc[kContract].Balance = BigInt(U256(1) << 128);
  EXPECT_THAT(HashAlloc(alloc, /*is_verkle=*/true), FailsWith(HasSubstr("balance too large")));
}

}  // namespace
}  // namespace cv::genesis
