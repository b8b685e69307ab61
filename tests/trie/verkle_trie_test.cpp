#include "trie/verkle/tree/verkle_trie.h"

#include "fixture.h"
#include "trie/triedb/pathdb/database.h"

namespace cv::trie::verkle {
namespace {

using chain::verkle::BasicDataLeafKey;
using chain::verkle::ChunkifyCode;
using chain::verkle::CodeChunkIndex;
using chain::verkle::LeafPosition;
using chain::verkle::StorageIndex;
using crypto::banderwagon::Basis;
using testing::ElementsAre;

constexpr Address kAlice = HexToAddress("0x0100000000000000000000000000000000000002");
constexpr Address kBob = HexToAddress("0xb0b");
const chain::StateAccount kAccount = {.Nonce = 5, .Balance = (U256(1) << 128) - 1, .Root = {}};

TEST(VerkleKeys, PlaceSlotsAndChunks) {
  constexpr uint64_t kMain = uint64_t{1} << 31;
  const std::pair<U256, LeafPosition> slots[] = {{0, {0, 64}},
                                                 {63, {0, 127}},
                                                 {64, {kMain, 64}},
                                                 {257, {kMain + 1, 1}},
                                                 {U256::Max(), {(U256::Max() >> 8) + kMain, 255}}};
  for (const auto& [slot, position] : slots) {
    EXPECT_EQ(StorageIndex(slot.Bytes32()), position) << slot.String();
  }
  EXPECT_EQ(CodeChunkIndex(127), (LeafPosition{0, 255}));
  EXPECT_EQ(CodeChunkIndex(128), (LeafPosition{1, 0}));
}

TEST(VerkleKeys, CommitToTheAddressAndTheTreeIndex) {
  const Point index0 = EvaluateAddressPoint(Address());
  EXPECT_EQ(index0.Encode().Hex(),
            "0x22196df2c10590e04c34bd5cc57e09911b98c782a503d21bc1838e1c6e1a10bf");
  EXPECT_EQ(GetTreeKeyWithEvaluatedAddress(index0, {0, 7}).Hex(),
            "0xbf101a6e1c8e83c11bd203a582c7981b91097ec55cbd344ce09005c1f26d1907");

  PointCache points(1);
  const Point alice =
      index0 + Scalar(U256(1) << 96) * Basis()[1] + Scalar(U256(2) << 120) * Basis()[2];
  EXPECT_EQ(points.Get(kAlice), alice);
  EXPECT_NE(points.Get(kBob), alice);
  EXPECT_EQ(points.GetStem(kAlice), StemOf(GetTreeKeyWithEvaluatedAddress(alice, {})));
  EXPECT_EQ(
      GetTreeKeyWithEvaluatedAddress(alice, {U256(3, 0, 4, 0), BasicDataLeafKey}),
      BasicDataKeyWithEvaluatedAddress(alice + Scalar(3) * Basis()[3] + Scalar(4) * Basis()[4]));
}

TEST(ChunkifyCode, CountsLeadingPushData) {
  const auto counts = [](size_t size, size_t position, uint8_t opcode) {
    Bytes code(size);
    code[position] = opcode;
    Bytes leading;
    for (const Hash& chunk : ChunkifyCode(code)) {
      leading.push_back(chunk[0]);
    }
    return leading;
  };
  EXPECT_TRUE(ChunkifyCode({}).empty());
  EXPECT_THAT(counts(31, 30, 0x7f), ElementsAre(0));
  EXPECT_THAT(counts(32, 29, 0x60), ElementsAre(0, 0));
  EXPECT_THAT(counts(32, 30, 0x60), ElementsAre(0, 1));
  EXPECT_THAT(counts(100, 30, 0x7f), ElementsAre(0, 31, 1, 0));
  EXPECT_EQ(ChunkifyCode(Bytes(32, 0x63)).back(), BytesToHash(RightPadBytes(Bytes{4, 0x63}, 32)));
}

class VerkleTrieTest : public testing::Test {
 protected:
  std::optional<Hash> Leaf(const Hash& key) {
    ProvenState proven = Must(trie_.Proof(nullptr, {&key, 1}, trie_.FlatdbNodeResolver()));
    return proven.Diff[StemOf(key)][SuffixOf(key)].CurrentValue;
  }

  TestDatabase db_{[](std::shared_ptr<storage::Database> disk) {
    return pathdb::NewTrieDatabase(std::move(disk), {}, {.IsVerkle = true});
  }};
  PointCache points_{16};
  VerkleTrie trie_ = Must(VerkleTrie::Open(chain::EmptyRootHash, db_.Nodes, points_));
};

TEST_F(VerkleTrieTest, HoldsAccountsAndSlots) {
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
  EXPECT_EQ(Leaf(basic_data),
            HexToHash("0x00000000000001020000000000000005ffffffffffffffffffffffffffffffff"));

  ASSERT_OK(trie_.DeleteAccount(kAlice));
  EXPECT_THAT(trie_.GetAccount(kAlice), Gives(std::nullopt));
  EXPECT_THAT(trie_.GetStorage(kAlice, Bytes{1}), Gives(Bytes()));
  EXPECT_EQ(Leaf(basic_data), Hash());
}

TEST_F(VerkleTrieTest, RollsBackAnAccountWithItsCode) {
  ASSERT_OK(trie_.UpdateAccount(kBob, kAccount, 0));
  const Hash before = trie_.Hash();
  EXPECT_THAT(trie_.RollBackAccount(kAlice), FailsWith("rollback: basic data is not existent"));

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
  const Hash keys[] = {KeyOf(header, 64), KeyOf(header, 65)};
  auto [proof, diff] = Must(trie_.Proof(&post, keys, trie_.FlatdbNodeResolver()));
  EXPECT_OK(Verify(trie_.Hash(), proof, diff));
  EXPECT_EQ(diff[header][64].NewValue, std::nullopt);
  EXPECT_EQ(diff[header][65].CurrentValue, U256ToHash(1));
  EXPECT_EQ(diff[header][65].NewValue, Hash());
}

TEST_F(VerkleTrieTest, ReportsAMissingNode) {
  ASSERT_OK(trie_.UpdateAccount(kBob, kAccount, 0));
  CommitResult commit = trie_.Commit(false);
  commit.Nodes->AddNode(Bytes{points_.GetStem(kBob)[0]}, {});
  trie_ = Must(VerkleTrie::Open(db_.Update(commit), db_.Nodes, points_));
  EXPECT_THAT(trie_.GetAccount(kBob), FailsWith(HasSubstr("0b0b) error: missing trie node")));
}

}  // namespace
}  // namespace cv::trie::verkle
