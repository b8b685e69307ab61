/*
 * Runs one set of checks over the store in memory and the store in files, then checks what only
 * files have: repair on opening, the lock on the directory and the layout of the state store. Grow
 * adds items to tables a and b in one ModifyAncients call, starting at the current head, so both
 * stay equally long. Item fills its bytes with the item's number, which shows whether the right
 * one came back. Except where the lock itself is tested, a store on files is closed before the
 * next one opens the same directory.
 */
#include <thread>

#include "storage/freezer/memory_freezer.h"
#include "storage/freezer/resettable_freezer.h"
#include "storage/freezer/state_freezer.h"
#include "support/matchers.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace cv::storage {
namespace {

using testing::ElementsAre;
using testing::SizeIs;

Bytes Item(uint64_t number) { return Bytes(10, number); }

// Table a holds two raw items of 10 bytes in a file, since a third would pass 25.
FreezerOptions OptionsFor(const Path& directory, bool read_only = false) {
  return {.Directory = directory,
          .ReadOnly = read_only,
          .MaxTableSize = 25,
          .Tables = {{.Name = "a", .NoCompression = true}, {.Name = "b"}}};
}

// Table a gets the bytes as they are, b their RLP encoding. An error from either append ends the
// callback and fails the whole call.
Result<uint64_t> Grow(AncientStore& store, uint64_t count) {
  const uint64_t first = CV_TRY(store.Ancients());
  return store.ModifyAncients([&](AncientWriteOp& batch) -> Status {
    for (uint64_t i = first; i < first + count; ++i) {
      CV_TRY(batch.AppendRaw("a", i, Item(i)));
      CV_TRY(batch.Append("b", i, Item(i)));
    }
    return {};
  });
}

/// What holds for the store in memory and for the one in files alike.
class AncientStoreTest : public testing::TestWithParam<std::string> {
 protected:
  std::unique_ptr<ResettableAncientStore> Open(bool read_only) {
    const FreezerOptions options = OptionsFor(dir_ / "store", read_only);
    if (GetParam() == "memory") {
      return std::make_unique<MemoryFreezer>(read_only, options.Tables);
    }
    return Must(ResettableFreezer::Open(options));
  }

  test::TempDir dir_;
  std::unique_ptr<ResettableAncientStore> store_ = Open(/*read_only=*/false);
};

INSTANTIATE_TEST_SUITE_P(Kinds, AncientStoreTest, testing::Values("memory", "files"),
                         [](const auto& test) { return test.param; });

TEST_P(AncientStoreTest, ReadsWhatLiesBetweenItsEnds) {
  ASSERT_OK(Grow(*store_, 8));
  // Both kinds of cut return the end as it was before. A cut that would move an end outwards, to
  // head 9 of 8 items or to tail 1 when it is 3, changes nothing and is no error.
  EXPECT_THAT(store_->TruncateHead(9), Gives(8));
  EXPECT_THAT(store_->TruncateHead(6), Gives(8));
  EXPECT_THAT(store_->TruncateTail(3), Gives(0));
  EXPECT_THAT(store_->TruncateTail(1), Gives(3));
  EXPECT_THAT(store_->TruncateHead(2), FailsWith("truncation below tail"));
  EXPECT_THAT(store_->TruncateTail(7), FailsWith("truncation above head"));

  for (const uint64_t outside : {2, 6}) {
    EXPECT_THAT(store_->HasAncient("a", outside), Gives(false));
    EXPECT_THAT(store_->Ancient("a", outside), FailsWith(ErrOutOfBounds));
  }
  EXPECT_THAT(store_->HasAncient("a", 3), Gives(true));
  EXPECT_THAT(store_->HasAncient("c", 3), Gives(false));
  EXPECT_THAT(store_->Ancient("b", 3), Gives(Must(rlp::EncodeToBytes(Item(3)))));
  EXPECT_THAT(store_->Ancient("c", 3), FailsWith(ErrUnknownTable));
  EXPECT_THAT(store_->AncientRange("a", 4, UINT64_MAX, 0), Gives(ElementsAre(Item(4), Item(5))));
  EXPECT_THAT(store_->AncientRange("a", 3, 3, 1), Gives(SizeIs(1)));

  ASSERT_OK(store_->Reset());
  EXPECT_THAT(store_->Ancients(), Gives(0));
  EXPECT_THAT(store_->Tail(), Gives(0));
  EXPECT_OK(Grow(*store_, 1));
}

TEST_P(AncientStoreTest, AFailedWriteChangesNoTable) {
  ASSERT_OK(Grow(*store_, 1));
  // Each last append fails in its own way. Table a accepts item 2, and only the final comparison
  // fails, with a at 3 and b still at 1. Table b refuses item 2 at once, as its next item is 1.
  const std::tuple<std::string_view, uint64_t, std::string> last_appends[] = {
      {"a", 2, "table b is at item 1, want 3"},
      {"b", 2, "the append operation is out-order"},
      {"c", 1, "unknown table"},
  };
  for (const auto& [table, number, message] : last_appends) {
    const auto writes = [&](AncientWriteOp& batch) -> Status {
      // 3 MiB do not fit beside item 0 under the limit of 25 bytes, so the item calls for a second
      // file, which must be gone after the failure.
      CV_TRY(batch.AppendRaw("a", 1, Bytes(3 << 20)));
      return batch.AppendRaw(table, number, {});
    };
    EXPECT_THAT(store_->ModifyAncients(writes), FailsWith(HasSubstr(message)));
    EXPECT_THAT(store_->HasAncient("a", 1), Gives(false));
    EXPECT_FALSE(exists(dir_ / "store/a.0001.rdat"));
  }
  ASSERT_OK(Grow(*store_, 1));
  EXPECT_THAT(store_->AncientRange("a", 0, 5, 0), Gives(ElementsAre(Item(0), Item(1))));
}

TEST_P(AncientStoreTest, RefusesWritesWhenClosedOrReadOnly) {
  const auto expect_refusal = [&](const FixedError& reason) {
    EXPECT_THAT(Grow(*store_, 1), FailsWith(reason));
    EXPECT_THAT(store_->TruncateHead(0), FailsWith(reason));
    EXPECT_THAT(store_->TruncateTail(1), FailsWith(reason));
  };
  ASSERT_OK(Grow(*store_, 1));
  ASSERT_OK(store_->Close());
  ASSERT_OK(store_->Close());
  expect_refusal(ErrClosed);
  EXPECT_THAT(store_->Ancient("a", 0),
              FailsWith(GetParam() == "memory" ? ErrUnknownTable : ErrClosed));

  store_ = Open(/*read_only=*/true);
  expect_refusal(ErrReadOnly);
  EXPECT_EQ(store_->Reset().has_value(), GetParam() == "memory");
}

TEST_P(AncientStoreTest, ReadersSeeWholeItemsWhileAWriterWorks) {
  const auto read_last = [](const AncientReaderOp& store) -> Status {
    // The ends cannot move inside ReadAncients, so the last item has to be there. The read of the
    // tail further down has no such cover and may get ErrOutOfBounds when TruncateTail comes
    // between.
    if (const uint64_t head = CV_TRY(store.Ancients()); head > CV_TRY(store.Tail())) {
      EXPECT_THAT(store.Ancient("a", head - 1), Gives(Item(head - 1)));
    }
    CV_TRY(store.AncientSize("b"));
    return {};
  };
  // On leaving the test, even through a failed assertion, the thread is told to stop and joined
  // while store_ still exists.
  const std::jthread reader([&](const std::stop_token& stop) {
    while (!stop.stop_requested()) {
      EXPECT_OK(store_->ReadAncients(read_last));
      const uint64_t tail = Must(store_->Tail());
      EXPECT_THAT(store_->Ancient("a", tail),
                  testing::AnyOf(Gives(Item(tail)), FailsWith(ErrOutOfBounds)));
      EXPECT_OK(store_->Sync());
    }
  });

  // Each round adds 3 items and takes 1 off either end, so the last one leaves items 20 to 39.
  for (uint64_t round = 1; round <= 20; ++round) {
    ASSERT_OK(Grow(*store_, 3));
    ASSERT_OK(store_->TruncateHead(2 * round));
    ASSERT_OK(store_->TruncateTail(round));
  }
}

TEST(Freezer, CutsEveryTableToTheShortestEvenBelowTheTail) {
  // Table a keeps items 6 and 7 while b is cut to head. With 7, item 6 survives in both. With 5 or
  // 1, a has to be cut below its own tail, which leaves the store empty with both ends at head,
  // and the next item gets that number.
  for (const uint64_t head : {7, 5, 1}) {
    const test::TempDir dir;
    std::unique_ptr<Freezer> store = Must(Freezer::Open(OptionsFor(dir.Name())));
    ASSERT_OK(Grow(*store, 8));
    store.reset();

    const auto table = [&](const std::string& name) {
      // The compression must match OptionsFor, because it decides the names of the files that are
      // opened.
      return Must(FreezerTable::Open(
          {.Directory = dir.Name(), .Name = name, .NoCompression = name == "a"}));
    };
    ASSERT_OK(table("a")->TruncateTail(6));
    EXPECT_THAT(Freezer::Open(OptionsFor(dir.Name(), true)),
                FailsWith("freezer tables b and a have differing tail: 0 != 6"));
    ASSERT_OK(table("b")->TruncateHead(head));
    EXPECT_THAT(
        Freezer::Open(OptionsFor(dir.Name(), true)),
        FailsWith(fmt::format("freezer tables b and a have differing head: {} != 8", head)));

    store = Must(Freezer::Open(OptionsFor(dir.Name())));
    ASSERT_OK(Grow(*store, 1));
    store.reset();
    store = Must(Freezer::Open(OptionsFor(dir.Name(), true)));
    EXPECT_THAT(store->Tail(), Gives(std::min<uint64_t>(head, 6)));
    EXPECT_THAT(store->AncientRange("a", head, 9, 0), Gives(ElementsAre(Item(head))));
  }
}

TEST(Freezer, LocksItsDirectoryAgainstOtherProcesses) {
  const test::TempDir dir;
  const auto can_lock = [&](const std::string& mode) {
    // flock runs as another process and exits with 0 only if it gets the lock at once.
    return test::RunProgram({"flock", {"--nonblock", mode, dir / "FLOCK", "true"}}).ExitStatus == 0;
  };

  std::unique_ptr<Freezer> store = Must(Freezer::Open(OptionsFor(dir.Name())));
  EXPECT_FALSE(can_lock("--shared"));
  // A second open within the same process is refused too, even for reading.
  EXPECT_THAT(Freezer::Open(OptionsFor(dir.Name(), true)), FailsWith("locking failed"));
  ASSERT_OK(store->Close());
  EXPECT_TRUE(can_lock("--exclusive"));

  store = Must(Freezer::Open(OptionsFor(dir.Name(), true)));
  // A read-only store shares its lock with other readers but keeps writers out.
  EXPECT_TRUE(can_lock("--shared"));
  EXPECT_FALSE(can_lock("--exclusive"));
}

TEST(Freezer, RefusesASymbolicLink) {
  const test::TempDir dir;
  create_directory_symlink(dir.Name(), dir / "link");
  EXPECT_THAT(Freezer::Open(OptionsFor(dir / "link")), FailsWith(ErrSymlinkDatadir));
}

TEST(StateFreezer, OpensItsOwnDirectoryAndRemovesALeftover) {
  const test::TempDir dir;
  ASSERT_OK(MakeDirectories(dir / "state.tmp/old"));
  ASSERT_OK(NewStateFreezer(dir.Name(), /*verkle=*/false, /*read_only=*/false));
  ASSERT_OK(NewStateFreezer(dir / "new", /*verkle=*/true, /*read_only=*/false));

  EXPECT_FALSE(exists(dir / "state.tmp"));
  EXPECT_TRUE(exists(dir / "state/history.meta.0000.rdat"));
  EXPECT_TRUE(exists(dir / "new/state_verkle/account.index.cidx"));
}

}  // namespace
}  // namespace cv::storage
