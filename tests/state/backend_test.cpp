/*
 * Tests how the state reads from its database when data is absent or a read fails. FailingReader
 * stands in for a source that is down; other failures come from entries taken off the disk.
 */
#include "state/fixture.h"
#include "storage/state_records.h"

namespace cv::state {
namespace {

using testing::StartsWith;

using BackendTest = StateTest;

class FailingReader final : public Reader {
 public:
  Result<std::optional<chain::StateAccount>> Account(const Address&) override {
    return Error("down");
  }
  Result<Hash> Storage(const Address&, const Hash&) override { return Error("down"); }
  std::unique_ptr<Reader> Copy() const override { return std::make_unique<FailingReader>(); }
};

// The failing reader goes first, so an answer shows that the multi reader went on to the next.
std::unique_ptr<Reader> BehindAFailingOne(std::unique_ptr<Reader> reader) {
  std::vector<std::unique_ptr<Reader>> readers;
  readers.push_back(std::make_unique<FailingReader>());
  readers.push_back(std::move(reader));
  return Must(NewMultiReader(std::move(readers)));
}

TEST_F(BackendTest, FindsCodeInTheOlderLayoutAndCachesIt) {
  const Hash hash = Keccak256(AsBytes("code"));
  EXPECT_THAT(database_.ContractCodeSize(hash), FailsWith(ErrCodeNotFound));

  // The older layout has the code under its bare hash, without a prefix.
  ASSERT_OK(disk_->Put(hash, AsBytes("code")));
  EXPECT_THAT(database_.ContractCodeWithPrefix(hash), FailsWith(ErrCodeNotFound));
  EXPECT_THAT(database_.ContractCodeSize(hash), Gives(4));

  // With the disk entry gone, the code can only come from the cache that the size query filled.
  ASSERT_OK(disk_->Delete(hash));
  EXPECT_EQ(Text(Must(database_.ContractCode(hash))), "code");
}

TEST_F(BackendTest, RefusesAnUnknownRoot) { EXPECT_FALSE(StateDB::New(Word(1), database_)); }

TEST_F(BackendTest, AMultiReaderGivesTheFirstAnswerOrAllFailures) {
  const auto reader = BehindAFailingOne(Must(NewTrieReader(StoreAlice(), database_)))->Copy();
  EXPECT_THAT(reader->Storage(kAlice, Word(1)), Gives(Word(11)));
  // An empty slot or an absent account is an answer, not a failure.
  EXPECT_THAT(reader->Storage(kBob, Word(1)), Gives(Hash()));
  EXPECT_THAT(reader->Account(kBob), Gives(std::nullopt));

  EXPECT_THAT(BehindAFailingOne(std::make_unique<FailingReader>())->Account(kAlice),
              FailsWith("down\ndown"));
  EXPECT_THAT(NewMultiReader({}), FailsWith("empty reader set"));
}

TEST_F(BackendTest, AnAccountThatCannotBeReadCountsAsAbsent) {
  state_.SetNonce(kBob, 1);
  StoreAlice();
  LoseAccount(kAlice);

  // Exist has only a bool to give, so the failed read is kept for Error.
  EXPECT_TRUE(state_.Exist(kBob));
  EXPECT_FALSE(state_.Exist(kAlice));
  EXPECT_THAT(state_.Error(), FailsWith(StartsWith("getStateObject (" + Bytes2Hex(kAlice) +
                                                   ") error: missing trie node")));
}

TEST_F(BackendTest, AFailedSlotReadIsNotCached) {
  const Hash root = StoreAlice();
  const Hash storage_root = state_.GetStorageRoot(kAlice);
  // Writes the nodes to disk, so that the storage root can be taken out and put back.
  ASSERT_OK(tries_.Commit(root, false));
  const Bytes node = Must(disk_->Get(storage_root));

  Lose(storage_root);
  EXPECT_EQ(state_.GetState(kAlice, Word(1)), Hash());
  EXPECT_THAT(state_.Error(), FailsWith(StartsWith("missing trie node")));

  ASSERT_OK(disk_->Put(storage_root, node));
  // Had the zero from the failed read been cached, the slot would still read as zero.
  EXPECT_EQ(state_.GetState(kAlice, Word(1)), Word(11));
}

}  // namespace
}  // namespace cv::state
