/*
 * Pins down how state kept in a verkle tree behaves: what gas the first access to each leaf costs,
 * and what is left of an account once it has been changed, destroyed or copied. The gas tests work
 * on AccessEvents alone. The state tests share a fixture that builds one contract account over an
 * in-memory trie database. A StateDB opened at a committed root reads what was stored, not what
 * the object that wrote it still held.
 */
#include <functional>

#include "fixture.h"
#include "state/verkle/verkle_tries.h"
#include "trie/triedb/pathdb/database.h"

namespace cv::state {
namespace {

using enum evm::Access;

TEST(AccessEvents, PriceEachFirstTouchOnce) {
  evm::AccessEvents events;
  // Two leaves of one stem are touched, basic data and code hash: 1900 for the branch and 3000 for
  // editing it, then 200 + 500 for each leaf, so 4900 + 1400 = 6300.
  EXPECT_EQ(events.AddAccount(kAlice, kWrite), 6300);
  EXPECT_EQ(events.AddAccount(kAlice, kWrite) + events.MessageCallGas(kAlice), 0);
  // Slot 63 is the last one in the header stem, whose branch is already paid for, so the leaf
  // alone costs 200. Slot 64 opens another stem: 1900 + 200 + 3000 + 500 = 5600.
  EXPECT_EQ(events.SlotGas(kAlice, Word(63), kRead), 200);
  EXPECT_EQ(events.SlotGas(kAlice, Word(64), kWrite), 5600);

  EXPECT_EQ(events.CodeChunksRangeGas(kAlice, 0, 0, 0, kRead), 0);
  EXPECT_EQ(events.CodeChunksRangeGas(kAlice, 101, 1, 100, kRead), 0);
  EXPECT_EQ(events.CodeChunksRangeGas(kAlice, 0, 62, 100, kRead), 400);
  // The end is cut to the 4000 bytes of code without overflowing, which leaves chunks 127 to 129.
  // Chunk 127 takes the header stem's last leaf, 128 + 127 = 255, and chunk 128 starts a new stem,
  // so one branch is paid along with three leaves.
  EXPECT_EQ(events.CodeChunksRangeGas(kAlice, 31 * 127, UINT64_MAX, 4000, kRead), 1900 + 600);

  events.AddTxOrigin(kBob);
  events.AddTxDestination(kCarol, /*sends_value=*/false);
  // As origin, Bob had his basic data written but his code hash only read, which leaves 500 for
  // editing the latter. Carol's basic data was only read, so the transfer adds the edits of branch
  // and leaf, 3000 + 500.
  EXPECT_EQ(events.ContractCreateInitGas(kBob), 500);
  EXPECT_EQ(events.ValueTransferGas(kBob, kCarol), 3500);
}

TEST(AccessEvents, MergeAndNameTheirLeaves) {
  evm::AccessEvents events;
  events.BasicDataGas(kAlice, kWrite);
  evm::AccessEvents other;
  other.BasicDataGas(kAlice, kRead);
  other.SlotGas(kBob, Word(300), kWrite);

  events.Merge(other);
  // The read of Alice in `other` must not weaken the write recorded before the merge, so both
  // writes are free now.
  EXPECT_EQ(events.BasicDataGas(kAlice, kWrite) + events.SlotGas(kBob, Word(300), kWrite), 0);
  const std::pair<Address, chain::verkle::LeafPosition> leaves[] = {
      {kAlice, {.SubIndex = chain::verkle::BasicDataLeafKey}},
      {kBob, chain::verkle::StorageIndex(Word(300))}};
  EXPECT_THAT(events.Leaves(), testing::UnorderedElementsAreArray(leaves));
}

class VerkleStateTest : public testing::Test {
 protected:
  StateDB Open(const Hash& root) { return Must(StateDB::New(root, database_)); }

  /// Alice as a contract with a slot in her header and one outside.
  StateDB WithAlice(uint64_t balance) {
    StateDB state = Open(chain::EmptyRootHash);
    state.SetBalance(kAlice, balance, kAnyReason);
    state.SetCode(kAlice, AsBytes("code"));
    state.SetState(kAlice, Word(1), Word(11));
    state.SetState(kAlice, Word(1000), Word(12));
    return state;
  }

  triedb::Database tries_ =
      pathdb::NewTrieDatabase(storage::NewMemoryDatabase(), {}, {.IsVerkle = true});
  // Must stay below `tries_`: members are initialised in the order of their declaration, and this
  // one is built from it.
  Database database_{tries_, nullptr, &VerkleTrieOpener()};
};

TEST_F(VerkleStateTest, KeepsTheSizeOfCodeThatItNeverLoaded) {
  StateDB state = Open(Must(WithAlice(1).Commit(0, true)));
  state.SetBalance(kAlice, 2, kAnyReason);
  // One leaf packs the code size together with the balance, so writing a new balance has to carry
  // the size of 4 over although the code was never read. The root to match comes from a state that
  // set the code itself.
  EXPECT_THAT(state.Commit(1, true), Gives(WithAlice(2).IntermediateRoot(true)));
}

TEST_F(VerkleStateTest, DestroysAnAccountWithAllItsStorage) {
  const Hash stored = Must(WithAlice(1).Commit(0, true));
  const auto destroy = [](StateDB& state) {
    state.SelfDestruct(kAlice);
    state.Finalise(true);
  };
  const struct {
    std::string_view Name;
    std::function<void(StateDB&)> Change;
    bool Exists;
  } cases[] = {
      {"destroyed", destroy, false},
      {"created again",
       [&](StateDB& state) {
         destroy(state);
         // The nonce keeps the new account from being empty; Commit with `true` drops empty
         // accounts.
         state.SetNonce(kAlice, 1);
         state.SetState(kAlice, Word(2000), Word(20));
       },
       true},
      {"given other storage",
       [](StateDB& state) { state.SetStorage(kAlice, {{Word(2000), Word(20)}}); }, true},
  };
  for (const auto& [name, change, exists] : cases) {
    SCOPED_TRACE(name);
    StateDB state = Open(stored);
    change(state);
    state = Open(Must(state.Commit(1, true)));
    EXPECT_EQ(state.Exist(kAlice), exists);

    // Read from the tree, as an account of an earlier block.
    state.SetNonce(kAlice, 2);
    state = Open(Must(state.Commit(2, true)));
    EXPECT_EQ(state.GetState(kAlice, Word(1)), Hash());
    EXPECT_EQ(state.GetState(kAlice, Word(1000)), Hash());
    EXPECT_EQ(state.GetState(kAlice, Word(2000)), exists ? Word(20) : Hash());
  }
}

// `other` shares just `tries_`, so nothing that `database_` held in memory can help to find the
// slots to delete.
TEST_F(VerkleStateTest, DestroysStorageThatAnotherBackendOverTheStoreWrote) {
  const Hash stored = Must(WithAlice(1).Commit(0, true));

  // As a later process would, over the same store.
  Database other{tries_, nullptr, &VerkleTrieOpener()};
  StateDB state = Must(StateDB::New(stored, other));
  state.SelfDestruct(kAlice);
  state.Finalise(true);
  state.SetNonce(kAlice, 1);
  StateDB reread = Must(StateDB::New(Must(state.Commit(1, true)), other));

  EXPECT_EQ(reread.GetNonce(kAlice), 1);
  EXPECT_EQ(reread.GetState(kAlice, Word(1)), Hash());
  EXPECT_EQ(reread.GetState(kAlice, Word(1000)), Hash());
}

// Slot 1000 belongs to the stored life, slot 2000 to one that begins and ends before the commit.
// The last life, begun by the nonce, must see neither.
TEST_F(VerkleStateTest, DestroysEachLifeOfAnAccount) {
  StateDB state = Open(Must(WithAlice(1).Commit(0, true)));
  const auto destroy = [&] {
    state.SelfDestruct(kAlice);
    state.IntermediateRoot(true);
  };

  destroy();
  state.SetState(kAlice, Word(2000), Word(20));
  state.IntermediateRoot(true);
  destroy();
  state.SetNonce(kAlice, 1);
  state = Open(Must(state.Commit(1, true)));

  EXPECT_EQ(state.GetNonce(kAlice), 1);
  EXPECT_EQ(state.GetState(kAlice, Word(1000)), Hash());
  EXPECT_EQ(state.GetState(kAlice, Word(2000)), Hash());
}

TEST_F(VerkleStateTest, CopiesAreIndependent) {
  StateDB state = WithAlice(1);
  const Hash root = state.IntermediateRoot(true);
  state.AccessEvents()->MessageCallGas(kAlice);

  StateDB copy = state.Copy();
  // MessageCallGas has touched the basic data, so the code hash is what remains to be paid. The
  // original charges the same 200 afterwards, which shows that the copy's touch did not reach it.
  EXPECT_EQ(copy.AccessEvents()->AddAccount(kAlice, kRead), 200);
  EXPECT_EQ(state.AccessEvents()->AddAccount(kAlice, kRead), 200);

  copy.SetState(kAlice, Word(1000), Word(13));
  EXPECT_EQ(Open(Must(copy.Commit(0, true))).GetState(kAlice, Word(1000)), Word(13));
  EXPECT_EQ(state.IntermediateRoot(true), root);
}

}  // namespace
}  // namespace cv::state
