/*
 * Tests the path-keyed trie database on states so small that their roots, nodes and ids can be
 * told in advance. Many of the numbers follow from one rule: 128 diff layers stay in memory, and
 * the next one pushes the lowest into the disk layer. Opening the database again over the same
 * store plays a restart. The tests at the end cover the wrapper that sits over a path or a hash
 * backend.
 */
#include "trie/triedb/pathdb/database.h"

#include "../fixture.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "trie/triedb/hashdb/database.h"

namespace cv::pathdb {
namespace {

using chain::EmptyRootHash;

// State `n` is nothing but the root node `BlobOf(n)`; state 0 is the empty one.
Bytes BlobOf(uint64_t n) { return trie::Text(std::to_string(n)); }
Hash RootOf(uint64_t n) { return n == 0 ? EmptyRootHash : Keccak256(BlobOf(n)); }

// The zero owner and the empty path make this the root of the account trie.
trie::MergedNodeSet NodesOf(uint64_t n) {
  trie::NodeSet nodes(Hash{});
  nodes.AddNode({}, {RootOf(n), trie::Blob(BlobOf(n))});
  return trie::MergedNodeSet(nodes);
}

class PathDatabaseTest : public testing::Test {
 protected:
  // emplace destroys the old database before it builds the new one, which thus starts from what
  // the store and the histories hold.
  void Open(const Config& config = {}, bool verkle = false) { db_.emplace(disk_, config, verkle); }

  void OpenWithHistories(const Config& config = {}) {
    disk_ = storage::NewDatabase(store_, dir_.Name());
    Open(config);
  }

  // Records what the parent held for the zero address, because a database with histories refuses a
  // transition without its change set.
  Status Add(uint64_t n, uint64_t parent) {
    auto states = std::make_shared<trie::StateSet>();
    states->Accounts[Address()] = BlobOf(parent);
    return db_->Update(RootOf(n), RootOf(parent), n, NodesOf(n), states);
  }

  void AddChain(uint64_t from, uint64_t to) {
    for (uint64_t n = from + 1; n <= to; ++n) {
      ASSERT_OK(Add(n, n - 1));
    }
  }

  Result<trie::Blob> Read(uint64_t n, ByteView path = {}) {
    return CV_TRY(db_->Reader(RootOf(n)))->Node({}, path, RootOf(n));
  }

  // The order matters: members are destroyed in reverse, so the database goes before its directory
  // is removed, and the log capture is there before the first open.
  test::TempDir dir_;
  test::RootLogCapture log_;
  std::shared_ptr<storage::MemoryStore> store_ = std::make_shared<storage::MemoryStore>();
  std::shared_ptr<storage::Database> disk_ = storage::NewDatabase(store_);
  std::optional<Database> db_{std::in_place, disk_};
};

TEST_F(PathDatabaseTest, RefusesTransitionsThatDontFit) {
  EXPECT_FALSE(db_->Initialized({}));
  EXPECT_THAT(db_->Update({}, EmptyRootHash, 0, {}, nullptr), FailsWith("layer cycle"));
  EXPECT_THAT(Add(2, 1), FailsWith(fmt::format("triedb parent [{}] layer missing", RootOf(1))));
  EXPECT_THAT(Read(2), FailsWith(fmt::format("state {} is not available", RootOf(2))));
  EXPECT_THAT(db_->Commit(RootOf(2), false),
              FailsWith(fmt::format("triedb layer [{}] missing", RootOf(2))));
  EXPECT_THAT(db_->Commit(EmptyRootHash, false), FailsWith(HasSubstr("] is disk layer")));
  EXPECT_THAT(db_->Recover(EmptyRootHash), FailsWith("state rollback is non-supported"));
  EXPECT_THAT(db_->Histories(), FailsWith("not supported"));

  ASSERT_OK(db_->Close());
  EXPECT_THAT(Add(1, 0), FailsWith(ErrDatabaseReadOnly));
  EXPECT_THAT(db_->Disable(), FailsWith(ErrDatabaseReadOnly));
}

TEST_F(PathDatabaseTest, TellsWhereAnUnexpectedNodeCameFrom) {
  // Expects the zero hash, which the node doesn't have, so the error tells where the node was
  // found.
  const auto misread = [&](uint64_t n) { return Must(db_->Reader(RootOf(n)))->Node({}, {}, {}); };
  // With 129 states the disk layer holds state 1 in its buffer, and state 2 is the lowest diff
  // layer; 0x31 and 0x32 are the digits "1" and "2".
  AddChain(0, 129);
  EXPECT_THAT(misread(2), FailsWith(HasSubstr("loc: diff, depth: 0, blob: 0x32")));
  EXPECT_THAT(misread(1), FailsWith(HasSubstr("loc: dirty, depth: 0, blob: 0x31")));
  // No layer has this path, so the search falls through all 128 diff layers to the disk.
  EXPECT_THAT(Read(129, Bytes{1, 15}),
              FailsWith(fmt::format(
                  "unexpected node: ({:x} [1 15]), {:x}!={:x}, loc: disk, depth: 128, blob: nil",
                  Hash(), RootOf(129), chain::EmptyCodeHash)));

  EXPECT_EQ(db_->Size().Nodes, StorageSize(1));
  ASSERT_OK(db_->SetBufferSize(0));
  EXPECT_EQ(db_->Size().Nodes, StorageSize(0));
  EXPECT_THAT(misread(1), FailsWith(HasSubstr("loc: clean")));
}

TEST_F(PathDatabaseTest, ASiblingOfAFlattenedLayerGoesStaleAndThenAway) {
  OpenWithHistories();
  AddChain(0, 128);
  ASSERT_OK(Add(1000, 0));
  // State 1001 hangs on state 1, which state 129 pushes into the disk layer. Its own node can
  // still be read, but a search below it meets a stale layer, until the next flattening removes
  // it.
  ASSERT_OK(Add(1001, 1));
  EXPECT_THAT(db_->Reader(EmptyRootHash), Succeeds());

  ASSERT_OK(Add(129, 128));
  EXPECT_THAT(db_->Reader(EmptyRootHash), Fails());
  EXPECT_THAT(db_->Reader(RootOf(1000)), Fails());
  EXPECT_OK(Read(1001));
  EXPECT_THAT(Read(1001, Bytes{1}), FailsWith(ErrSnapshotStale));
  EXPECT_THAT(db_->Commit(RootOf(1001), false), FailsWith(ErrSnapshotStale));
  EXPECT_OK(db_->SetBufferSize(0));

  ASSERT_OK(Add(130, 129));
  EXPECT_THAT(db_->Reader(RootOf(1001)), Fails());
}

TEST_F(PathDatabaseTest, ARootMayRecurAlongAChain) {
  ASSERT_OK(Add(1, 0));
  // The roots run 1, 2, 3, 1 and so on, and i = 299 ends on 1 + 299 % 3 = 3. The chain has 300
  // transitions over three roots, hence the id 300.
  for (uint64_t i = 1; i < 300; ++i) {
    ASSERT_OK(Add(1 + i % 3, 1 + (i - 1) % 3));
  }
  ASSERT_OK(db_->Journal(RootOf(3)));
  Open();
  ASSERT_OK(db_->Commit(RootOf(3), false));
  EXPECT_EQ(storage::ReadPersistentStateID(*disk_), 300);
}

TEST_F(PathDatabaseTest, AFailedFlushLosesNothing) {
  AddChain(0, 3);
  // The buffer holds one layer, which would lead from id 5 to 6 and not to 1, so the flush is
  // refused.
  storage::WritePersistentStateID(*disk_, 5);
  EXPECT_THAT(db_->Commit(RootOf(3), false),
              FailsWith("buffer layers (1) cannot be applied on top of persisted state id (5) to "
                        "reach requested state id (1)"));

  storage::WritePersistentStateID(*disk_, 0);
  EXPECT_OK(Read(1));
  ASSERT_OK(db_->Commit(RootOf(3), false));
  EXPECT_EQ(storage::ReadAccountTrieNode(*disk_, {}), BlobOf(3));
}

TEST_F(PathDatabaseTest, KeepsHistoriesWithinTheLimitAndBelowTheDiskLayer) {
  OpenWithHistories({.StateHistory = 3});
  AddChain(0, 128 + 5);
  // The disk layer is at 133 - 128 = 5, so a limit of 3 keeps histories 3 to 5 and drops two.
  // State 5 is still in the buffer, while 4 is written.
  EXPECT_THAT(Must(db_->Histories())->Tail(), Gives(2));
  EXPECT_EQ(storage::ReadPersistentStateID(*disk_), 4);
  // State 5 is the disk layer itself and 6 lies above it; the states up to 2 went with the dropped
  // histories.
  for (uint64_t n = 0; n <= 6; ++n) {
    EXPECT_THAT(db_->Recoverable(RootOf(n)), Gives(n == 3 || n == 4)) << n;
  }
  EXPECT_THAT(db_->Recover(RootOf(2)), FailsWith(ErrStateUnrecoverable));

  // The buffer is gone without a journal, so the disk layer is back at 4. A read-only open leaves
  // the id of state 5 in place; the writable one below cuts off history 5 and its id.
  Open({.ReadOnly = true});
  EXPECT_OK(Read(4));
  EXPECT_EQ(storage::ReadStateID(*disk_, RootOf(5)), 5);

  Open();
  EXPECT_THAT(Must(db_->Histories())->Ancients(), Gives(4));
  EXPECT_EQ(storage::ReadStateID(*disk_, RootOf(5)), std::nullopt);

  EXPECT_THAT(db_->Update(RootOf(5), RootOf(4), 5, NodesOf(5), nullptr),
              FailsWith("state change set is not available"));
  EXPECT_THAT(db_->Reader(RootOf(5)), Fails());
}

TEST_F(PathDatabaseTest, HandsTheStoreOverForASync) {
  OpenWithHistories();
  AddChain(0, 2);
  ASSERT_OK(db_->Commit(RootOf(2), false));
  ASSERT_OK(db_->Disable());
  ASSERT_OK(db_->Disable());

  // The wait for a sync is kept in the store, so it outlasts the reopening.
  Open();
  EXPECT_THAT(Add(3, 2), FailsWith(ErrDatabaseWaitSync));
  EXPECT_THAT(Read(2), FailsWith(ErrSnapshotStale));
  EXPECT_THAT(db_->Journal(RootOf(2)), FailsWith(ErrSnapshotStale));

  // Plays the sync by writing a root node; Enable() hashes it and takes only the root that fits.
  storage::WriteAccountTrieNode(*disk_, {}, BlobOf(7));
  EXPECT_THAT(db_->Enable(RootOf(2)),
              FailsWith(fmt::format("state root mismatch: stored {:x}, synced {:x}", RootOf(7),
                                    RootOf(2))));
  ASSERT_OK(db_->Enable(RootOf(7)));
  EXPECT_OK(Read(7));
  ASSERT_OK(Add(8, 7));
  ASSERT_OK(db_->Commit(RootOf(8), false));
  // The two histories from before the sync are gone; the one that counts here is that of state 8.
  EXPECT_THAT(Must(db_->Histories())->Ancients(), Gives(1));
}

TEST_F(PathDatabaseTest, VerkleModeKeepsToItsPrefixAndChecksNoHash) {
  Open({}, /*verkle=*/true);
  ASSERT_OK(Add(1, 0));
  ASSERT_OK(db_->Commit(RootOf(1), false));
  EXPECT_THAT(store_->Get(AsBytes("vA")), Gives(BlobOf(1)));
  EXPECT_THAT(store_->Has(AsBytes("A")), Gives(false));
  // The same zero hash makes a read fail outside verkle mode.
  EXPECT_THAT(Must(db_->Reader(RootOf(1)))->Node({}, {}, {}), Gives(trie::Blob(BlobOf(1))));
}

// RLP marks a string of 32 bytes with 0x80 + 32 = 0xa0.
std::string Item(const Hash& hash) { return fmt::format("a0{:x}", hash); }

/// A journal's items from the disk root to the disk layer's nodes, for an empty store.
std::string EmptyDiskLayer() { return Item(EmptyRootHash) + Item(EmptyRootHash) + "80c0"; }

/// The root, block and nodes of the diff layer of state 1.
std::string FirstDiff() { return Item(RootOf(1)) + "01e6e5" + Item(Hash()) + "c3c28031"; }

TEST_F(PathDatabaseTest, WritesTheJournalInItsFixedFormat) {
  EXPECT_EQ(log_.Text(), "");
  // Without histories a missing change set is accepted.
  ASSERT_OK(db_->Update(RootOf(1), EmptyRootHash, 1, NodesOf(1), nullptr));
  ASSERT_OK(db_->Journal(RootOf(1)));
  EXPECT_EQ(Bytes2Hex(storage::ReadTrieJournal(*disk_)),
            "01" + EmptyDiskLayer() + FirstDiff() + "c2c0c0c0");
  EXPECT_THAT(Add(2, 1), FailsWith(ErrDatabaseReadOnly));
}

TEST_F(PathDatabaseTest, DiscardsAJournalThatItCannotUse) {
  const std::string address = fmt::format("94{:040}", 0);
  const std::string legacy = "80" + EmptyDiskLayer() + FirstDiff() + "c2c0c0";
  // From the third on, each journal gets further before it fails. The seventh lists one address
  // and no values for it.
  const std::pair<std::string, std::string> cases[] = {
      {"c0", "version not found"},
      {"02", "unexpected journal version want 1 got 2"},
      {"01", "disk layer root not found"},
      {"01" + Item(RootOf(1)), "unmatched journal want"},
      {"01" + EmptyDiskLayer() + "a0", "load diff root"},
      {"01" + EmptyDiskLayer() + FirstDiff(), "load diff accounts: EOF"},
      {"01" + EmptyDiskLayer() + FirstDiff() + "d7d5" + address + "c0c0", "0 values for 1 keys"},
      {legacy + "d9d801" + address + "c0c0", "incomplete storage-diff: unexpected journal version"},
  };
  for (const auto& [journal, message] : cases) {
    const test::RootLogCapture log;
    storage::WriteTrieJournal(*disk_, FromHex(journal));
    Open();
    EXPECT_THAT(log.Text(), HasSubstr(message));
    EXPECT_FALSE(db_->Initialized({})) << message;
  }

  storage::WriteTrieJournal(*disk_, FromHex(legacy + "d9d880" + address + "c0c0"));
  Open();
  EXPECT_OK(Read(1));
}

// Writes the chain's journal by hand, since adding states one by one would flatten all but 128.
// Loading, reading, committing and releasing the chain must not take a nested call per layer,
// which could exhaust the stack.
TEST_F(PathDatabaseTest, AVeryLongChainNeedsNoDeepStack) {
  log::SetDefault(log::Logger());
  constexpr uint64_t kLayers = 300'000;
  Bytes journal = FromHex("01" + EmptyDiskLayer() + FirstDiff() + "c2c0c0c0");
  // Block 0 and no nodes, so only state 1 has a node, and the read from the top passes 299,999
  // layers to reach it.
  const Bytes rest = FromHex("80c0c2c0c0c0");
  for (uint64_t n = 2; n <= kLayers; ++n) {
    Append(journal, Concat(Bytes{0xa0}, RootOf(n), rest));
  }
  storage::WriteTrieJournal(*disk_, journal);

  Open();
  const auto reader = Must(db_->Reader(RootOf(kLayers)));
  EXPECT_OK(reader->Node({}, {}, RootOf(1)));

  // The reader is now the chain's only owner.
  ASSERT_OK(db_->Commit(RootOf(1), false));
}

TEST(TrieDatabase, OffersOnlyWhatItsBackendCan) {
  triedb::Database by_path = NewTrieDatabase(storage::NewMemoryDatabase());
  EXPECT_EQ(by_path.Scheme(), "path");
  EXPECT_THAT(by_path.Cap(StorageSize(0)), FailsWith("not supported"));
  EXPECT_THAT(by_path.Reference(EmptyRootHash, {}), FailsWith("not supported"));
  EXPECT_THAT(by_path.Dereference(EmptyRootHash), FailsWith("not supported"));
  EXPECT_THAT(by_path.HistoryRange(), FailsWith("not supported"));

  triedb::Database by_hash(storage::NewMemoryDatabase());
  EXPECT_THAT(by_hash.Recover(EmptyRootHash), FailsWith("not supported"));
  EXPECT_THAT(by_hash.HistoryRange(), FailsWith("not supported"));
}

TEST(TrieDatabase, TakesTheKindOfTriesFromItsBackend) {
  EXPECT_TRUE(NewTrieDatabase(storage::NewMemoryDatabase(), {}, {.IsVerkle = true}).IsVerkle());
  EXPECT_FALSE(NewTrieDatabase(storage::NewMemoryDatabase()).IsVerkle());
  EXPECT_FALSE(triedb::Database(storage::NewMemoryDatabase()).IsVerkle());
}

TEST(TrieDatabase, EndsTheProcessOnSettingsThatItsBackendContradicts) {
  const auto disk = [] { return storage::NewMemoryDatabase(); };
  const struct {
    std::string_view Name;
    // Deferred, since building ends the process and so has to happen in the death test's child.
    std::function<void()> Build;
    std::string Line;
  } cases[] = {
      {"hash settings for a path backend",
       [&] { NewTrieDatabase(disk(), {}, {.HashDB = hashdb::Config()}); },
       "Both 'hash' and 'path' mode are configured"},
      {"hash settings beside a hash backend",
       [&] {
         const triedb::Database db(disk(), std::make_unique<hashdb::Database>(disk()),
                                   {.HashDB = hashdb::Config()});
       },
       "Settings for a 'hash' backend are configured beside one that is built already"},
      {"verkle over the hash backend",
       [&] { const triedb::Database db(disk(), {.IsVerkle = true}); },
       "Verkle tries are configured over a backend of Merkle-Patricia ones"},
      {"Merkle-Patricia over a verkle backend",
       [&] {
         const std::shared_ptr<storage::Database> store = disk();
         const triedb::Database db(store, std::make_unique<Database>(store, Config(), true));
       },
       "Merkle-Patricia tries are configured over a backend of verkle ones"},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [name, build, line] : cases) {
    // The line is matched against what the child writes to standard error, so the log has to go
    // there.
    EXPECT_EXIT(
        {
          log::SetDefault(log::Logger(log::LogfmtHandler(log::DescriptorSink(STDERR_FILENO))));
          build();
        },
        testing::ExitedWithCode(1), line)
        << name;
  }
}

}  // namespace
}  // namespace cv::pathdb
