/*
 * Checks the tree of snapshot layers: a disk layer with diff layers stacked on it, each named by
 * its state root. Tests add layers with Update, flatten them towards the disk with Cap, and read
 * back through snapshots, iterators or the disk itself. Generation for the empty state is finished
 * before a test begins, so the tests start from a complete disk layer.
 */
#include "state/snapshot/tree.h"

#include <sstream>

#include "state/fixture.h"
#include "storage/snapshot_records.h"

namespace cv::snapshot {
namespace {

using state::Word;

const Hash kA = Word(0xa);
const Hash kB = Word(0xb);
const Hash kBase = chain::EmptyRootHash;

/// A complete tree of the empty state.
class TreeTest : public testing::Test {
 protected:
  TreeTest() {
    tree_.Rebuild(kBase);
    Must(tree_.AwaitGeneration());
  }

  /// Adds a layer for each of `roots`, in which account A is the root's number.
  void Grow(Hash parent, std::initializer_list<uint8_t> roots) {
    // Each new layer becomes the parent of the next: Grow(kBase, {1, 2}) puts 1 on the base and 2
    // on 1.
    for (const uint8_t root : roots) {
      Must(tree_.Update(Word(root), parent, {.Accounts = {{kA, {root}}}}));
      parent = Word(root);
    }
  }

  std::shared_ptr<storage::Database> disk_ = storage::NewMemoryDatabase();
  triedb::Database tries_{disk_};
  Tree tree_{{.CacheSize = 1}, disk_, tries_};
};

TEST_F(TreeTest, RefusesWhatItDoesNotHold) {
  EXPECT_THAT(tree_.Update(kBase, kBase, {}), FailsWith(ErrSnapshotCycle));
  EXPECT_THAT(tree_.Update(kA, kB, {}), FailsWith("parent [" + kB.Hex() + "] snapshot missing"));
  EXPECT_THAT(tree_.Cap(kB, 1), FailsWith("snapshot [" + kB.Hex() + "] missing"));
  EXPECT_THAT(tree_.Cap(kBase, 1), FailsWith(HasSubstr("is disk layer")));

  // Holding the pointer keeps the layer alive past Disable, which shows that it is marked stale
  // and not merely dropped from the tree.
  const auto held = tree_.Snapshot(kBase);
  tree_.Disable();
  EXPECT_THAT(held->AccountRLP(kA), FailsWith(ErrSnapshotStale));
  EXPECT_THAT(tree_.Verify(kBase), FailsWith("disk layer is missing"));
  EXPECT_THAT(disk_->Get(AsBytes("SnapshotDisabled")), Gives(Bytes{'4', '2'}));
  EXPECT_THAT(disk_->Has(AsBytes("SnapshotRoot")), Gives(false));
}

TEST_F(TreeTest, CapsOntoTheDiskOnceAfterGenerationAndThenByMemory) {
  size_t merges = 0;
  tree_.OnFlatten([&] { ++merges; });
  Grow(kBase, {1, 2, 3, 4, 5});
  ASSERT_OK(tree_.Cap(Word(5), 4));
  // Layers 2 to 4 merge into one below layer 5, but stay in memory, so the disk root remains 1 and
  // two diff layers are left.
  ASSERT_OK(tree_.Cap(Word(5), 1));
  EXPECT_EQ(tree_.DiskRoot(), Word(1));
  EXPECT_EQ(tree_.Snapshots(Word(5), -1, true).size(), 2);
  // Layers 2 to 5 each brought a hash of 32 bytes and a value of one byte. The merged layer still
  // counts the values that were overwritten in it.
  EXPECT_EQ(tree_.Size().Diffs, StorageSize(4 * 33));

  // The value of 4 MiB makes the merged layer large enough for the next cap to write it to the
  // disk.
  ASSERT_OK(tree_.Update(Word(6), Word(5), {.Accounts = {{kB, Bytes(4 << 20)}}}));
  Grow(Word(6), {7});
  ASSERT_OK(tree_.Cap(Word(7), 1));
  EXPECT_EQ(tree_.DiskRoot(), Word(6));
  EXPECT_EQ(storage::ReadAccountSnapshot(*disk_, kA), Bytes{5});
  EXPECT_EQ(merges, 3);
}

TEST_F(TreeTest, CapKeepsSiblingsAndSurvivesARecurringRoot) {
  Grow(kBase, {9});
  ASSERT_OK(tree_.Cap(Word(9), 0));
  Grow(Word(9), {1, 2, 3});
  Grow(Word(1), {4});
  // Roots 1 and 5 occur twice on this branch, which runs 9, 1, 2, 5, 6, 1, 5. The layers 3 and 4
  // are siblings that leave it at 2 and at the first 1.
  Grow(Word(2), {5, 6, 1, 5});

  ASSERT_OK(tree_.Cap(Word(3), 1));
  EXPECT_EQ(tree_.Snapshot(Word(4)), nullptr);
  ASSERT_OK(tree_.Cap(Word(5), 1));
  EXPECT_EQ(tree_.Snapshot(Word(3)), nullptr);
  EXPECT_THAT(tree_.Snapshot(Word(5))->AccountRLP(kA), Gives(Bytes{5}));
  EXPECT_THAT(tree_.Snapshot(Word(1))->AccountRLP(kA), Gives(Bytes{1}));
}

TEST_F(TreeTest, IteratesTheNewestValuesUntilALayerTurnsStale) {
  const auto slots = [&](uint8_t root, const Hash& seek = {}) {
    Bytes values;
    for (auto slot = Must(tree_.StorageIterator(Word(root), kA, seek)); slot.Next();) {
      Append(values, slot.Slot());
    }
    return values;
  };
  const Diff::Values first = {{Word(1), {1}}, {Word(2), {2}}, {Word(3), {3}}};
  Must(tree_.Update(Word(1), kBase, {.Storage = {{kA, first}}}));
  Must(tree_.Cap(Word(1), 0));
  // An empty value deletes a slot: slot 1 disappears, slot 2 shows through from the disk, and slot
  // 3 becomes 4, which gives 2 and 4.
  Must(tree_.Update(Word(2), Word(1), {.Storage = {{kA, {{Word(1), {}}, {Word(3), {4}}}}}}));
  // Destroying the account hides its slots in the layers below, so only slot 5, written in the
  // same layer, remains.
  Must(tree_.Update(Word(3), Word(2), {.Destructs = {kA}, .Storage = {{kA, {{Word(5), {5}}}}}}));
  EXPECT_EQ(slots(2), (Bytes{2, 4}));
  EXPECT_EQ(slots(2, Word(3)), Bytes{4});
  EXPECT_EQ(slots(3), Bytes{5});

  StorageIterator overtaken = Must(tree_.StorageIterator(Word(2), kA));
  Must(tree_.Cap(Word(3), 0));
  // Next returns false at a regular end too, so a caller has to look at Error to learn that the
  // values are incomplete.
  EXPECT_FALSE(overtaken.Next());
  EXPECT_THAT(overtaken.Error(), FailsWith(ErrSnapshotStale));
  EXPECT_EQ(slots(3), Bytes{5});

  StorageIterator debugged = Must(tree_.StorageIterator(Word(3), kA));
  std::ostringstream lines;
  debugged.Debug(lines);
  while (debugged.Next()) {
  }
  debugged.Debug(lines);
  EXPECT_EQ(lines.str(), "[p=0 v=0] \n\n");
}

TEST_F(TreeTest, JournalsOneBranch) {
  Must(tree_.Update(Word(1), kBase, {.Destructs = {kA}}));
  Must(tree_.Update(Word(2), Word(1), {.Accounts = {{kB, {7}}}, .Storage = {{kA, {{kB, {}}}}}}));
  // This sibling of layer 2 must not appear in the journal, which follows the parents of layer 2
  // only.
  Grow(Word(1), {3});
  const Bytes expected =
      FromHex(fmt::format("80a0{0:x}"
                          "a0{1:x}e2e1a0{3:x}c0c0"
                          "a0{2:x}c0e3e2a0{4:x}07f847f845a0{3:x}e1a0{4:x}c180",
                          kBase, Word(1), Word(2), kA, kB));

  // The second pass must write the same bytes, and the cap afterwards must still work, so
  // journaling leaves the tree usable.
  for (int repeat = 0; repeat < 2; ++repeat) {
    EXPECT_THAT(tree_.Journal(Word(2)), Gives(kBase));
    EXPECT_THAT(disk_->Get(AsBytes("SnapshotJournal")), Gives(expected));
    EXPECT_THAT(disk_->Get(AsBytes("SnapshotGenerator")), Gives(FromHex("c6800180808080")));
  }
  EXPECT_OK(tree_.Cap(Word(2), 0));
}

}  // namespace
}  // namespace cv::snapshot
