/*
 * Checks what a commit records, by comparing the StateUpdate with the state of the last block, and
 * when a commit is refused. StoreAlice makes the starting block, and Lose takes entries out of the
 * database to force failures.
 */
#include "state/fixture.h"
#include "state/state_update.h"
#include "storage/state_records.h"

namespace cv::state {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::Key;
using testing::StartsWith;

using CommitTest = StateTest;

Hash Hashed(uint64_t key) { return Keccak256(Word(key)); }

TEST_F(CommitTest, RecordsOnlyWhatDiffersFromTheLastBlock) {
  StoreAlice();
  state_.SetState(kAlice, Word(1), Word(12));
  state_.SetNonce(kBob, 1);
  // Hashes the passing value 12 and Bob's nonce into the tries before both are undone, so the
  // update can't simply list what was hashed.
  state_.IntermediateRoot(true);
  state_.SetState(kAlice, Word(1), Word(11));
  state_.SetState(kAlice, Word(2), Word(0x100));
  state_.SelfDestruct(kBob);

  const StateUpdate update = Must(state_.CommitAndFlush(1, true));
  EXPECT_THAT(update.Destructs, IsEmpty());
  EXPECT_THAT(update.Codes, IsEmpty());
  EXPECT_THAT(update.Origins->Accounts, ElementsAre(Key(kAlice)));
  // RLP writes 0x100 as 82 01 00, a length of two and the two bytes. The empty origin below means
  // that the slot had no value.
  EXPECT_EQ(update.Storages.at(Keccak256(kAlice)), (EncodedSlots{{Hashed(2), FromHex("820100")}}));
  EXPECT_EQ(update.Origins->Storages.at(kAlice), (EncodedSlots{{Hashed(2), {}}}));
}

TEST_F(CommitTest, AnAccountCreatedAgainKeepsItsTrueOrigins) {
  state_.SetState(kAlice, Word(2), Word(22));
  const Hash before = StoreAlice();
  const chain::StateAccount old = *Must(state_.GetTrie().GetAccount(kAlice));

  state_.SelfDestruct(kAlice);
  // Makes the destruction take effect, so that the writes after it belong to a new account with
  // empty storage.
  state_.Finalise(true);
  state_.SetNonce(kAlice, 5);
  state_.SetState(kAlice, Word(1), Word(0x80));

  const StateUpdate update = Must(state_.CommitAndFlush(1, true));
  const Hash owner = Keccak256(kAlice);
  EXPECT_EQ(update.OriginRoot, before);
  EXPECT_THAT(update.Destructs, ElementsAre(owner));
  EXPECT_EQ(Must(chain::FullAccount(update.Accounts.at(owner))).Nonce, 5);
  EXPECT_EQ(update.Origins->Accounts.at(kAlice), chain::SlimAccountRLP(old));
  // 0x80 needs the prefix 0x81, while 11 and 22 are below 0x80 and stand for themselves. Slot 2
  // isn't written in this block, but the destruction clears it, so its old value is recorded too.
  EXPECT_EQ(update.Storages.at(owner), (EncodedSlots{{Hashed(1), {0x81, 0x80}}}));
  EXPECT_EQ(update.Origins->Storages.at(kAlice),
            (EncodedSlots{{Hashed(1), {11}}, {Hashed(2), {22}}}));

  // One leaf takes the place of the old branch, whose two leaves go.
  EXPECT_EQ(update.Nodes.Sets.at(owner).Size(),
            (trie::NodeSet::Counts{.Updates = 1, .Deletes = 2}));
}

TEST_F(CommitTest, WritesCodeEvenIfTheRootStays) {
  StoreAlice();
  const Hash code_hash = state_.GetCodeHash(kAlice);
  Lose(code_hash);

  // Setting the same code again leaves the root as it was, and still the code has to get back to
  // disk.
  state_.SetCode(kAlice, AsBytes("old"));
  EXPECT_TRUE(Must(state_.CommitAndFlush(1, true)).Empty());
  EXPECT_EQ(AsText(storage::ReadCode(*disk_, code_hash)), "old");
}

TEST_F(CommitTest, RefusesWritesAfterwards) {
  state_.SetNonce(kAlice, 1);
  ASSERT_OK(state_.Commit(0, true));

  state_.SetNonce(kAlice, 2);
  EXPECT_THAT(state_.Commit(1, true),
              FailsWith(StartsWith("commit aborted due to database error: updateStateObject (" +
                                   Bytes2Hex(kAlice) + ") error: trie is already committed")));
}

TEST_F(CommitTest, RefusesForGoodAfterTheFirstFailedRead) {
  StoreAlice();
  const Hash code_hash = state_.GetCodeHash(kAlice);
  Lose(code_hash);
  // Two reads fail below, the code first, and both commits afterwards name that first one.
  Lose(state_.GetStorageRoot(kAlice));

  EXPECT_TRUE(state_.GetCode(kAlice).empty());
  EXPECT_EQ(state_.GetState(kAlice, Word(1)), Hash());
  const std::string refusal = "commit aborted due to earlier error: can't load code hash " +
                              Bytes2Hex(code_hash) + ": not found";
  EXPECT_THAT(state_.Commit(1, true), FailsWith(refusal));
  EXPECT_THAT(state_.Commit(1, true), FailsWith(refusal));
}

TEST_F(CommitTest, FailsIfDestroyedStorageCannotBeRead) {
  StoreAlice();
  Lose(state_.GetStorageRoot(kAlice));

  // The slots to delete have to be found in the storage trie, whose root is gone.
  state_.SelfDestruct(kAlice);
  EXPECT_THAT(state_.Commit(1, true),
              FailsWith(StartsWith("failed to delete storage, err: failed to open storage trie, "
                                   "err: missing trie node")));
}

}  // namespace
}  // namespace cv::state
