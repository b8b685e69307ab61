/*
 * Checks how the trie database counts references, limits its memory, writes to disk and keeps
 * preimages. The tests commit a trie, pass its nodes to Update, and then use Nodes.Size, db.Disk
 * and Holds to tell whether they are in memory, on disk or gone. Closing db.Disk makes later
 * writes fail, or shows that a read did without the disk.
 */
#include "chain/state_account.h"
#include "fixture.h"

namespace cv::trie {
namespace {

Entries ManyEntries(int count) {
  Entries entries;
  for (int i = 0; i < count; ++i) {
    entries[CopyBytes(Keccak256(Text(std::to_string(i))))] = Long(i);
  }
  return entries;
}

// A root that cannot be opened counts as not held. Otherwise the whole trie is walked, so one
// unreadable node is enough to matter.
bool Holds(const TestDatabase& db, const Hash& root, const Entries& entries) {
  Result<Trie> trie = Trie::Open(TrieID(root), db.Nodes);
  return trie && EntriesOf(*trie) == entries;
}

TEST(HashDatabase, KeepsAStorageTrieForAsLongAsAnAccountNamesIt) {
  TestDatabase db;
  const Entries slots = ManyEntries(20);
  const CommitResult storage = TrieOf(slots).Commit(false);
  NodeSet storage_nodes(MaxHash);
  ASSERT_OK(storage_nodes.Merge(MaxHash, storage.Nodes->Nodes()));

  std::vector<Hash> roots;
  for (const uint64_t nonce : {1, 2}) {
    // Only the nonce differs, so the loop yields two account roots that name the same storage
    // trie.
    const Bytes account = chain::AccountRLP({.Nonce = nonce, .Root = storage.Root});
    const CommitResult accounts = TrieOf({{{1}, account}}).Commit(true);
    MergedNodeSet nodes(*accounts.Nodes);
    ASSERT_OK(nodes.Merge(storage_nodes));
    ASSERT_OK(db.Nodes.Update(accounts.Root, chain::EmptyRootHash, 0, nodes));
    roots.push_back(accounts.Root);
  }
  EXPECT_THAT(db.Nodes.Reference(storage.Root, MaxHash), FailsWith(HasSubstr("not in memory")));

  ASSERT_OK(db.Nodes.Dereference(roots[0]));
  EXPECT_THAT(db.Nodes.Reader(roots[0]), Fails());
  EXPECT_TRUE(Holds(db, storage.Root, slots));

  // Two references need two dereferences: after the first the tries stay, and the second drops the
  // account and its storage trie without a write to disk.
  ASSERT_OK(db.Nodes.Reference(roots[1], {}));
  ASSERT_OK(db.Nodes.Reference(roots[1], {}));
  ASSERT_OK(db.Nodes.Dereference(roots[1]));
  EXPECT_TRUE(Holds(db, storage.Root, slots));
  ASSERT_OK(db.Nodes.Dereference(roots[1]));
  EXPECT_EQ(db.Nodes.Size().Nodes, StorageSize(0));
  EXPECT_EQ(db.Disk->Len(), 0);
}

TEST(HashDatabase, CountsANodeOnceAndRefusesALeafThatIsNoAccount) {
  TestDatabase db;
  const CommitResult commit = TrieOf({{{1}, {2}}}).Commit(true);
  for (int i = 0; i < 2; ++i) {
    EXPECT_THAT(db.Nodes.Update(commit.Root, chain::EmptyRootHash, 0, MergedNodeSet(*commit.Nodes)),
                FailsWith(HasSubstr("rlp: expected input list")));
    // The leaf encodes to the five bytes c4 82 20 01 02, and its hash takes 32. It stays counted
    // although Update fails, and the second round adds nothing.
    EXPECT_EQ(db.Nodes.Size().Nodes, StorageSize(5 + 32 + 104));
  }
}

TEST(HashDatabase, CapsTheOldestNodesAndCommitsTheRest) {
  TestDatabase db({.HashDB = hashdb::Config{.CleanCacheSize = 1 << 20}});
  const Entries entries = ManyEntries(4000);
  const Hash root = db.Update(TrieOf(entries).Commit(false));

  const StorageSize whole = db.Nodes.Size().Nodes;
  ASSERT_OK(db.Nodes.Cap(whole));
  EXPECT_EQ(db.Disk->Len(), 0);

  // The root is still only in memory after this, so Initialized is false and Holds must join nodes
  // from disk and memory.
  ASSERT_OK(db.Nodes.Cap(StorageSize(whole.Bytes / 2)));
  EXPECT_NEAR(db.Nodes.Size().Nodes.Bytes, whole.Bytes / 2, 700);
  EXPECT_FALSE(db.Nodes.Initialized(root));
  EXPECT_TRUE(Holds(db, root, entries));

  ASSERT_OK(db.Nodes.Commit(root, false));
  EXPECT_TRUE(db.Nodes.Initialized(root));
  EXPECT_EQ(db.Nodes.Size().Nodes, StorageSize(0));

  ASSERT_OK(db.Disk->Close());
  EXPECT_TRUE(Holds(db, root, entries)) << "from the clean cache";
  ASSERT_OK(db.Nodes.Close());
  EXPECT_FALSE(Holds(db, root, entries));
}

TEST(HashDatabase, KeepsInMemoryWhatItCannotWrite) {
  TestDatabase db;
  const Entries entries = ManyEntries(20);
  const Hash root = db.Update(TrieOf(entries).Commit(false));
  ASSERT_OK(db.Disk->Close());

  EXPECT_THAT(db.Nodes.Cap({}), FailsWith(storage::ErrMemorydbClosed));
  EXPECT_THAT(db.Nodes.Commit(root, false), FailsWith(storage::ErrMemorydbClosed));
  EXPECT_TRUE(Holds(db, root, entries));
}

TEST(Preimages, MoveToTheStoreAboveFourMebibytes) {
  TestDatabase db({.Preimages = true});
  const auto update = [&] { return db.Nodes.Update({}, chain::EmptyRootHash, 0, {}); };
  const Bytes large((4 << 20) - 32, 1);
  // With its 32-byte hash this fills exactly 4 << 20 bytes, which is not yet too much. The next
  // insert repeats the hash and is ignored. Another 33 bytes then go over the limit, and the
  // following update empties the memory.
  db.Nodes.InsertPreimage({{Hash(), large}});
  db.Nodes.InsertPreimage({{Hash(), Bytes{2}}});
  ASSERT_OK(update());
  EXPECT_EQ(db.Nodes.Size().Preimages, StorageSize(4 << 20));

  db.Nodes.InsertPreimage({{MaxHash, Bytes{3}}});
  ASSERT_OK(update());
  EXPECT_EQ(db.Nodes.Size().Preimages, StorageSize(0));
  EXPECT_TRUE(db.Nodes.Preimage({}) == large);
}

TEST(Preimages, ThatCannotBeWrittenAreReportedAndKept) {
  TestDatabase db({.Preimages = true});
  db.Nodes.InsertPreimage({{MaxHash, Bytes{3}}});
  ASSERT_OK(db.Disk->Close());

  EXPECT_THAT(db.Nodes.Commit({}, false), FailsWith("failed to write preimages: database closed"));
  EXPECT_THAT(db.Nodes.Close(), FailsWith(storage::ErrMemorydbClosed));
  EXPECT_EQ(db.Nodes.Preimage(MaxHash), Bytes{3});
}

}  // namespace
}  // namespace cv::trie
