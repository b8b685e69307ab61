/*
 * Checks that the flat entries generated from a state trie match it, even when generation is
 * stopped and resumed, meets damaged entries, or is overtaken by new blocks. The accounts are
 * committed through state_, the generator reads their tries from tries_, and it writes to the
 * separate store flat_. The marker of the disk layer tells how far generation has come: empty
 * bytes stand for the start, and no value for completion. The result is judged by computing the
 * root again from the flat entries alone.
 */
#include "state/snapshot/generator.h"

#include "state/fixture.h"
#include "state/snapshot/diff_layer.h"
#include "state/snapshot/flush.h"
#include "state/snapshot/tree.h"
#include "state/snapshot/trie_root.h"
#include "state/state_update.h"
#include "storage/memory_store.h"
#include "storage/snapshot_records.h"
#include "support/log_capture.h"
#include "support/manual_clock.h"

namespace cv::snapshot {
namespace {

using state::Word;

Address AddressOf(uint64_t index) { return BytesToAddress(Word(0x100 + index)); }

/// The generator reads the clock after each entry, which lets this one stop it at a set point.
class Interrupter final : public Clock {
 public:
  std::stop_token StopAfter(int readings) {
    left_ = readings;
    // A stop source cannot be reset once a stop was requested, so each round needs a new one.
    source_ = {};
    return source_.get_token();
  }

  TimePoint Now() const override {
    // StopAfter(97) requests the stop on the 97th reading. The time returned is constant, so the
    // statistics see none pass.
    if (--left_ == 0) {
      source_.request_stop();
    }
    return {};
  }

  WallTime Wall() const override { return {}; }
  bool Wait(std::condition_variable_any&, MutexLock&, const std::stop_token&, TimePoint,
            const std::function<bool()>& ready) override {
    return ready();
  }

 private:
  mutable int left_ = 0;
  mutable std::stop_source source_;
};

class GeneratorTest : public state::StateTest {
 protected:
  /// Commits more accounts, and in the first more slots, than one range holds.
  Hash Populate(uint64_t version) {
    for (uint64_t i = 0; i < 300; ++i) {
      // An account with nonce 0 is empty, having no balance or code, and the commit removes it
      // together with its slots. Version 1 thus lacks accounts 1, 8, 15 and so on, and version 2
      // lacks 2, 9, 16, so moving between versions both adds and removes accounts.
      state_.SetNonce(AddressOf(i), i % 7 == version ? 0 : 1 + i * version % 3);
      for (uint64_t slot = 0; slot < (i == 0 ? 1500 : i % 4); ++slot) {
        // Every fifth slot is zero and so absent: in version 1 these are slots 4, 9, 14 and so on,
        // which leaves account 0 with 1200 of its 1500.
        state_.SetState(AddressOf(i), Word(slot), Word((slot + version) % 5));
      }
    }
    return NextBlock();
  }

  Status Rebuild(const Hash& root) {
    tree_.Rebuild(root);
    CV_TRY(tree_.AwaitGeneration());
    return tree_.Verify(root);
  }

  /// Stops and resumes generation after every few entries.
  void GenerateInSteps(const Hash& root) {
    const auto layer =
        std::make_shared<DiskLayer>(std::make_shared<Backend>(flat_, tries_, 0), root, Bytes());
    Interrupter clock;
    GeneratorStats stats(clock);
    int stops = 0;
    // Each round gets a new token but the same layer, so generation goes on from the marker that
    // the last round left.
    for (; Generate(*layer, stats, clock.StopAfter(97)).Is(ErrAborted); ++stops) {
      // The largest hash lies beyond the part covered so far, so the layer must refuse to answer
      // instead of reporting the account as absent.
      EXPECT_THAT(layer->AccountRLP(MaxHash), FailsWith(ErrNotCoveredYet));
    }
    EXPECT_GT(stops, 10);
    ExpectComplete(layer, root);
  }

  // A missing, superfluous or wrong entry would change the computed root, so equality covers the
  // accounts and their slots at once.
  static void ExpectComplete(const std::shared_ptr<DiskLayer>& layer, const Hash& root) {
    EXPECT_EQ(layer->Marker(), std::nullopt);

    const auto storage_root = [&](const Hash& account, const Hash&) {
      return GenerateTrieRoot(StorageIterator(layer, account, {}), account);
    };
    EXPECT_THAT(GenerateTrieRoot(AccountIterator(layer, {}), storage_root), Gives(root));
  }

  std::shared_ptr<storage::MemoryStore> flat_ = std::make_shared<storage::MemoryStore>();
  Tree tree_{{.CacheSize = 1}, flat_, tries_};
};

TEST_F(GeneratorTest, ResumesOverAnEmptyAStaleAndADamagedStore) {
  GenerateInSteps(Populate(1));
  const Hash root = Populate(2);
  GenerateInSteps(root);
  const size_t entries = flat_->Len();

  // Accounts 1 and 3 get bad values and account 5 goes missing, though the trie holds all three.
  // Word(1) becomes an account that the trie lacks.
  storage::WriteAccountSnapshot(*flat_, Keccak256(AddressOf(1)), AsBytes("junk"));
  storage::WriteAccountSnapshot(*flat_, Keccak256(AddressOf(3)), {});
  storage::DeleteAccountSnapshot(*flat_, Keccak256(AddressOf(5)));
  storage::WriteAccountSnapshot(*flat_, Word(1), chain::SlimAccountRLP({}));
  // The first three owners are not accounts of the trie. Of the others, account 4 has no slots,
  // since 4 % 4 is 0, while accounts 0 and 6 have some, so strays turn up both alone and among
  // real slots.
  for (const Hash& owner : {Word(1), Word(2), MaxHash, Keccak256(AddressOf(0)),
                            Keccak256(AddressOf(4)), Keccak256(AddressOf(6))}) {
    storage::WriteStorageSnapshot(*flat_, owner, Word(1), {});
    storage::WriteStorageSnapshot(*flat_, owner, MaxHash, AsBytes("x"));
  }
  GenerateInSteps(root);
  // The root check reads storage only through accounts, so slots left under an unknown owner would
  // show up only in this count.
  EXPECT_EQ(flat_->Len(), entries);
}

TEST_F(GeneratorTest, FollowsBlocksThatAreFlushedOnBothSidesOfItsMarker) {
  GenerateInSteps(Populate(1));
  Hash root = Populate(2);
  auto layer =
      std::make_shared<DiskLayer>(std::make_shared<Backend>(flat_, tries_, 0), root, Bytes());
  Interrupter clock;
  GeneratorStats stats(clock);

  int stops_in_storage = 0;
  for (uint64_t block = 1; Generate(*layer, stats, clock.StopAfter(97)).Is(ErrAborted); ++block) {
    // A marker longer than one hash also names a slot, which means that the stop came in the
    // middle of an account's storage.
    stops_in_storage += layer->Marker()->size() > HashLength ? 1 : 0;
    for (uint64_t i = 0; i < 20; ++i) {
      state_.SetState(AddressOf(0), Word(block * 20 + i), Word(i % 3));
      state_.SetState(AddressOf(1 + (block * 20 + i) % 299), Word(i % 4), Word(block % 3));
    }
    // The product and remainder come before the sum: block 1 destroys account 8, and block 2
    // account 15.
    state_.SelfDestruct(AddressOf(1 + block * 7 % 299));

    const state::StateUpdate update = Must(state_.CommitAndFlush(block, true));
    state_ = Open(root = update.Root);
    const Diff diff{update.Destructs, update.Accounts, update.Storages};
    // Flushing gives a new disk layer for the new root, and the next round must generate on that
    // one, as the old layer describes the previous block.
    layer = DiffToDisk(*DiffLayer::New(root, diff, layer, nullptr));
  }
  EXPECT_GT(stops_in_storage, 10);
  ExpectComplete(layer, root);
}

TEST_F(GeneratorTest, VerifyFindsDamage) {
  const Hash root = Populate(1);
  ASSERT_OK(Rebuild(root));

  // The three kinds of damage pile up on one account, and each changes which error is met first: a
  // wrong nonce alters only the final root, a stray slot contradicts the account's storage root,
  // and junk cannot be decoded at all.
  const Hash account = Keccak256(AddressOf(4));
  storage::WriteAccountSnapshot(*flat_, account, chain::SlimAccountRLP({.Nonce = 99}));
  EXPECT_THAT(tree_.Verify(root), FailsWith(HasSubstr("state root hash mismatch")));
  storage::WriteStorageSnapshot(*flat_, account, Word(1), AsBytes("x"));
  EXPECT_THAT(tree_.Verify(root), FailsWith(HasSubstr("invalid subroot")));
  storage::WriteAccountSnapshot(*flat_, account, AsBytes("junk"));
  EXPECT_THAT(tree_.Verify(root), FailsWith(HasSubstr("rlp")));

  EXPECT_OK(Rebuild(root));
  EXPECT_OK(Rebuild(chain::EmptyRootHash));
}

TEST_F(GeneratorTest, ReportsTheEndOfARecomputationThatSucceeds) {
  // Having no marker, the layer counts as complete, so the iterator may read whatever the test
  // writes to the store.
  const auto layer = std::make_shared<DiskLayer>(std::make_shared<Backend>(flat_, tries_, 0),
                                                 Hash(), std::nullopt);
  test::ManualClock clock;
  const auto recompute = [&] {
    GenerateStats stats(clock);
    const test::RootLogCapture logs;
    (void)GenerateTrieRoot(AccountIterator(layer, {}), nullptr, {.Stats = &stats, .Report = true});
    return logs.Text();
  };

  storage::WriteAccountSnapshot(*flat_, Word(1), chain::SlimAccountRLP({}));
  const std::string done = recompute();
  EXPECT_THAT(done, HasSubstr("Iterating state snapshot"));
  EXPECT_THAT(done, HasSubstr("Iterated snapshot"));

  // Word(2) sorts after Word(1), so the iteration passes a good account before it fails.
  storage::WriteAccountSnapshot(*flat_, Word(2), AsBytes("junk"));
  const std::string failed = recompute();
  EXPECT_THAT(failed, HasSubstr("Iterating state snapshot"));
  EXPECT_THAT(failed, Not(HasSubstr("Iterated snapshot")));
}

TEST_F(GeneratorTest, IsNotDoneAfterAFailure) {
  EXPECT_THAT(Rebuild(Word(1)), FailsWith("missing trie"));
  EXPECT_THAT(tree_.Verify(Word(1)), FailsWith(ErrNotConstructed));

  DiskLayer layer(std::make_shared<Backend>(flat_, tries_, 0), StoreAlice(), Bytes());
  GeneratorStats stats(Clock::System());
  Must(flat_->Close());
  EXPECT_THAT(Generate(layer, stats, {}), FailsWith(storage::ErrMemorydbClosed));
  // The marker still stands at the start, so the failed run does not pass for a finished one.
  EXPECT_EQ(layer.Marker(), Bytes());
}

}  // namespace
}  // namespace cv::snapshot
