/*
 * Checks the store in memory, and the table that puts a prefix before the keys it passes to
 * another database. Fill writes each key as its own value, to a store or a batch alike, and Keys
 * walks an iterator to its end, so a test can compare plain lists of keys.
 */
#include "storage/memory_store.h"
#include "storage/table.h"
#include "support/matchers.h"

namespace cv::storage {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

void Fill(KeyValueWriter& writer, std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    ASSERT_OK(writer.Put(AsBytes(key), AsBytes(key)));
  }
}

// Also checks the edges of the iterator: there is no key before the first Next, and after the last
// entry Next stays false and the value is empty.
std::vector<std::string> Keys(const std::unique_ptr<Iterator>& iterator) {
  std::vector<std::string> keys;
  EXPECT_THAT(iterator->Key(), IsEmpty());
  while (iterator->Next()) {
    keys.emplace_back(AsText(iterator->Key()));
  }
  EXPECT_FALSE(iterator->Next());
  EXPECT_THAT(iterator->Value(), IsEmpty());
  return keys;
}

TEST(MemoryStore, TellsEmptyFromAbsentFromClosed) {
  MemoryStore store;
  EXPECT_THAT(store.Get({}), FailsWith(ErrMemorydbNotFound));
  ASSERT_OK(store.Put({}, {}));
  EXPECT_THAT(store.Get({}), Gives(IsEmpty()));
  EXPECT_THAT(store.Has({}), Gives(true));

  ASSERT_OK(store.Close());
  EXPECT_THAT(store.Get({}), FailsWith(ErrMemorydbClosed));
  EXPECT_THAT(store.Has({}), FailsWith(ErrMemorydbClosed));
  EXPECT_THAT(store.Delete({}), FailsWith(ErrMemorydbClosed));
  EXPECT_THAT(store.NewBatch()->Write(), FailsWith(ErrMemorydbClosed));
  EXPECT_THAT(Keys(store.NewIterator({}, {})), IsEmpty());
}

TEST(MemoryStore, IteratesOverASnapshotInByteOrder) {
  MemoryStore store;
  Fill(store, {"b", "a\xff", "ab", "a", "aa"});
  // The second argument is where to start within the prefix, so the walk begins at ab and leaves
  // out a and aa. The byte ff sorts last, which shows that bytes compare as unsigned.
  EXPECT_THAT(Keys(store.NewIterator(AsBytes("a"), AsBytes("b"))), ElementsAre("ab", "a\xff"));

  const auto snapshot = store.NewIterator(AsBytes("a"), {});
  ASSERT_OK(store.Delete(AsBytes("aa")));
  Fill(store, {"ac"});
  EXPECT_THAT(Keys(snapshot), ElementsAre("a", "aa", "ab", "a\xff"));
}

TEST(MemoryStore, AppliesABatchInOrder) {
  MemoryStore store;
  const auto batch = store.NewBatch();
  Fill(*batch, {"gone", "kept"});
  ASSERT_OK(batch->Delete(AsBytes("gone")));
  // Each put counts 4 bytes of key and 4 of value, and the delete counts its key: 8 + 8 + 4.
  EXPECT_EQ(batch->ValueSize(), 20);
  EXPECT_EQ(store.Len(), 0);

  ASSERT_OK(batch->Write());
  EXPECT_THAT(Keys(store.NewIterator({}, {})), ElementsAre("kept"));

  ASSERT_OK(store.Close());
  // Write leaves the batch filled, so this replay reaches the closed store. After Reset there is
  // nothing to apply and the replay succeeds.
  EXPECT_THAT(batch->Replay(store), FailsWith(ErrMemorydbClosed));
  batch->Reset();
  EXPECT_OK(batch->Replay(store));
}

TEST(Table, HidesItsPrefix) {
  const auto db = NewMemoryDatabase();
  const auto table = NewTable(db, "v");
  Fill(*db, {"w"});
  Fill(*table, {"k"});
  const auto batch = table->NewBatch();
  Fill(*batch, {"l"});
  ASSERT_OK(batch->Write());
  ASSERT_OK(table->Close());

  EXPECT_THAT(Keys(db->NewIterator({}, {})), ElementsAre("vk", "vl", "w"));
  EXPECT_THAT(Keys(table->NewIterator({}, {})), ElementsAre("k", "l"));
  EXPECT_THAT(table->Get(AsBytes("k")), Gives(ElementsAre('k')));

  MemoryStore replayed;
  ASSERT_OK(batch->Replay(replayed));
  EXPECT_THAT(Keys(replayed.NewIterator({}, {})), ElementsAre("l"));

  const auto count = [](const AncientReaderOp& reader) -> Status {
    CV_TRY(reader.Ancients());
    return {};
  };
  EXPECT_THAT(table->ReadAncients(count), FailsWith(ErrNotSupported));
}

class CompactionSpy final : public MemoryStore {
 public:
  Status Compact(ByteView start, std::optional<ByteView> limit) override {
    Range = Bytes2Hex(start) + ".." + (limit ? Bytes2Hex(*limit) : "end");
    return {};
  }

  std::string Range;
};

TEST(Table, CompactsItsOwnRangeAlone) {
  // Without a limit the range ends at the prefix plus one, with carry: 61ff becomes 6200. A prefix
  // made of ff bytes alone has no successor, so its range is left open.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"v", "76..77"},
      {"a\xff", "61ff..6200"},
      {"\xff\xff", "ffff..end"},
  };
  const auto spy = std::make_shared<CompactionSpy>();
  for (const auto& [prefix, range] : cases) {
    ASSERT_OK(NewTable(NewDatabase(spy), prefix)->Compact({}, std::nullopt));
    EXPECT_EQ(spy->Range, range);
  }
  ASSERT_OK(NewTable(NewDatabase(spy), "v")->Compact(Bytes{1}, Bytes{2}));
  EXPECT_EQ(spy->Range, "7601..7602");
}

}  // namespace
}  // namespace cv::storage
