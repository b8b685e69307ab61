/*
 * Tests the account and storage layer over the verkle tree, backed by a path database in verkle
 * mode. Writes go through trie_, and where a test needs stored nodes it commits them to db_ and
 * reopens trie_ at the new root. Leaf looks below the account interface at single tree values,
 * which shows the packed layout and the difference between zero and absent.
 */
#include "trie/verkle/tree/verkle_trie.h"

#include "fixture.h"
#include "trie/triedb/pathdb/database.h"

namespace cv::trie::verkle {
namespace {

using chain::verkle::BasicDataKeyWithEvaluatedAddress;
using chain::verkle::ChunkifyCode;
using chain::verkle::CodeChunkKeyWithEvaluatedAddress;
using chain::verkle::PointCache;

constexpr Address kAlice = HexToAddress("0x0100000000000000000000000000000000000002");
constexpr Address kBob = HexToAddress("0xb0b");
const chain::StateAccount kAccount = {.Nonce = 5, .Balance = (U256(1) << 128) - 1, .Root = {}};

class VerkleTrieTest : public testing::Test {
 protected:
  std::optional<Hash> Leaf(const Hash& key) {
    // Proving a single key without a later state yields its raw value, or nothing if the key is
    // absent.
    ProvenState proven = Must(trie_.Proof(nullptr, {&key, 1}, trie_.FlatdbNodeResolver()));
    return proven.Diff[StemOf(key)][SuffixOf(key)].CurrentValue;
  }

  TestDatabase db_{[](std::shared_ptr<storage::Database> disk) {
    return pathdb::NewTrieDatabase(std::move(disk), {}, {.IsVerkle = true});
  }};
  PointCache points_{16};
  // Must stay below db_ and points_, which its initializer uses.
  VerkleTrie trie_ = Must(VerkleTrie::Open(chain::EmptyRootHash, db_.Nodes, points_));
};

TEST_F(VerkleTrieTest, HoldsAccountsAndSlots) {
  // Values are read back without leading zeros, so 00 01 returns as 01, and the 33 bytes of the
  // next write are cut to the first 32. Slot 1 shares a stem with the account's basic data, yet no
  // account exists until UpdateAccount.
  ASSERT_OK(trie_.UpdateStorage(kAlice, Bytes{1}, Bytes{0, 1}));
  ASSERT_OK(trie_.UpdateStorage(kAlice, Bytes{200}, Concat(MaxHash, Bytes{7})));
  EXPECT_THAT(trie_.GetAccount(kAlice), Gives(std::nullopt));
  ASSERT_OK(trie_.UpdateAccount(kAlice, kAccount, 0x0102));
  EXPECT_THAT(trie_.UpdateAccount(kAlice, {.Balance = kAccount.Balance + 1}, 0),
              FailsWith("balance too large"));

  trie_ = Must(VerkleTrie::Open(db_.Update(trie_.Commit(false)), db_.Nodes, points_));
  EXPECT_THAT(trie_.GetAccount(kAlice), Gives(kAccount));
  EXPECT_THAT(trie_.GetStorage(kAlice, Bytes{1}), Gives(Bytes{1}));
  EXPECT_THAT(trie_.GetStorage(kAlice, Bytes{2}), Gives(Bytes()));
  EXPECT_THAT(trie_.GetStorage(kAlice, Bytes{200}), Gives(CopyBytes(MaxHash)));
  const Hash basic_data = BasicDataKeyWithEvaluatedAddress(points_.Get(kAlice));
  // From the left: five zero bytes, three bytes of code size (000102), eight of nonce (5) and
  // sixteen of balance. That is why a balance of 1 << 128 is refused above.
  EXPECT_EQ(Leaf(basic_data),
            HexToHash("0x00000000000001020000000000000005ffffffffffffffffffffffffffffffff"));

  ASSERT_OK(trie_.DeleteAccount(kAlice));
  EXPECT_THAT(trie_.GetAccount(kAlice), Gives(std::nullopt));
  EXPECT_THAT(trie_.GetStorage(kAlice, Bytes{1}), Gives(Bytes()));
  // Deletion writes zeros instead of removing the leaf, and GetAccount takes that for no account.
  EXPECT_EQ(Leaf(basic_data), Hash());
}

TEST_F(VerkleTrieTest, RollsBackAnAccountWithItsCode) {
  ASSERT_OK(trie_.UpdateAccount(kBob, kAccount, 0));
  const Hash before = trie_.Hash();
  EXPECT_THAT(trie_.RollBackAccount(kAlice), FailsWith("rollback: basic data is not existent"));

  // At 31 code bytes a chunk, 387 chunks hold 11,997 bytes and the last three need chunk 387,
  // counted from zero. That is more than the 256 values of one stem, so the rollback has to clear
  // several stems to restore the hash.
  const Bytes code(12'000, 0x5b);
  ASSERT_OK(trie_.UpdateAccount(kAlice, kAccount, code.size()));
  ASSERT_OK(trie_.UpdateContractCode(kAlice, {}, code));
  EXPECT_EQ(Leaf(CodeChunkKeyWithEvaluatedAddress(points_.Get(kAlice), 387)),
            ChunkifyCode(code).back());
  EXPECT_NE(trie_.Hash(), before);

  ASSERT_OK(trie_.RollBackAccount(kAlice));
  EXPECT_EQ(trie_.Hash(), before);
}

TEST_F(VerkleTrieTest, ProvesWithTheValuesOfALaterState) {
  ASSERT_OK(trie_.UpdateStorage(kAlice, Bytes{0}, Bytes{1}));
  ASSERT_OK(trie_.UpdateStorage(kAlice, Bytes{1}, Bytes{1}));
  VerkleTrie post = trie_.Copy();
  ASSERT_OK(post.DeleteStorage(kAlice, Bytes{1}));

  const Stem header = points_.GetStem(kAlice);
  // Slots 0 and 1 lie at suffixes 64 and 65 of the header stem.
  const Hash keys[] = {KeyOf(header, 64), KeyOf(header, 65)};
  auto [proof, diff] = Must(trie_.Proof(&post, keys, trie_.FlatdbNodeResolver()));
  EXPECT_OK(Verify(trie_.Hash(), proof, diff));
  // An unchanged value has no new value, while the deleted slot reports zero as its new one.
  EXPECT_EQ(diff[header][64].NewValue, std::nullopt);
  EXPECT_EQ(diff[header][65].CurrentValue, U256ToHash(1));
  EXPECT_EQ(diff[header][65].NewValue, Hash());
}

TEST_F(VerkleTrieTest, ReportsAMissingNode) {
  ASSERT_OK(trie_.UpdateAccount(kBob, kAccount, 0));
  CommitResult commit = trie_.Commit(false);
  // Blanks the node under the root that holds the account's stem. The root still names it, so
  // opening succeeds and the error appears only when the account is read.
  commit.Nodes->AddNode(Bytes{points_.GetStem(kBob)[0]}, {});
  trie_ = Must(VerkleTrie::Open(db_.Update(commit), db_.Nodes, points_));
  EXPECT_THAT(trie_.GetAccount(kBob), FailsWith(HasSubstr("0b0b) error: missing trie node")));
}

}  // namespace
}  // namespace cv::trie::verkle
