/*
 * Checks a table's files byte by byte, and its behaviour after cuts, damage and failed writes.
 * Fill starts a fresh table in the fixture's directory; a test then changes it through its methods
 * or edits its files directly, and ExpectItems compares what is left with the bytes Item derives
 * from each number. Opening the table again shows what it makes of the files as they stand. With
 * 10 bytes to a file and 4 to an item, two items fit in a file, so five items span three files.
 */
#include <csignal>

#include <sys/resource.h>

#include "base/defer.h"
#include "storage/freezer/table.h"
#include "support/log_capture.h"
#include "support/matchers.h"
#include "support/temp_dir.h"

namespace cv::storage {
namespace {

using testing::ElementsAre;
using testing::SizeIs;

// The byte is number + 1, so item 0 is 01010101 and can be told from zeros in a file.
Bytes Item(uint64_t number, size_t size = 4) { return Bytes(size, number + 1); }

class FreezerTableTest : public testing::Test {
 protected:
  Status Open() {
    table_ = CV_TRY(FreezerTable::Open(options_));
    return {};
  }

  Status Append(uint64_t count, size_t size = 4) {
    FreezerTable::Batch batch(*table_);
    for (uint64_t i = 0; i < count; ++i) {
      CV_TRY(batch.AppendRaw(batch.Next(), Item(batch.Next(), size)));
    }
    return batch.Commit();
  }

  /// A fresh table, with two items in each data file unless it is compressed.
  void Fill(uint64_t count) {
    remove_all(dir_.Name());
    ASSERT_OK(Open());
    ASSERT_OK(Append(count));
  }

  void ExpectItems(uint64_t tail, uint64_t head) {
    ASSERT_EQ(std::pair(table_->Tail(), table_->Items()), std::pair(tail, head));
    std::vector<Bytes> items;
    for (uint64_t i = tail; i < head; ++i) {
      items.push_back(Item(i));
    }
    if (!items.empty()) {
      EXPECT_THAT(table_->RetrieveItems(tail, UINT64_MAX, 0), Gives(items));
    }
    // For a tail of 0 the subtraction wraps to UINT64_MAX, which is out of bounds as well.
    EXPECT_THAT(table_->RetrieveItems(tail - 1, 1, 0), FailsWith(ErrOutOfBounds));
    EXPECT_THAT(table_->RetrieveItems(head, 1, 0), FailsWith(ErrOutOfBounds));
  }

  std::string Hex(const std::string& file) {
    return Bytes2Hex(AsBytes(Must(ReadFile(dir_ / file))));
  }

  void Put(const std::string& file, std::string_view hex) {
    Must(WriteFile(dir_ / file, AsText(FromHex(hex))));
  }

  test::TempDir dir_;
  TableOptions options_{
      .Directory = dir_.Name(), .Name = "t", .MaxFileSize = 10, .NoCompression = true};
  std::unique_ptr<FreezerTable> table_;
};

TEST_F(FreezerTableTest, WritesTheFixedFormat) {
  Fill(0);
  EXPECT_EQ(Hex("t.ridx"), "000000000000");
  EXPECT_EQ(Hex("t.meta"), "c20180");
  EXPECT_EQ(Hex("t.0000.rdat"), "");

  ASSERT_OK(Append(3));
  ASSERT_OK(Append(1, 12));
  // Each entry is a file number in 2 bytes and an end offset in 4. After the leading entry, items
  // 0 and 1 end at 4 and 8 in file 0. Item 2 would reach 12 there and so starts file 1, and the
  // item of 12 bytes gets file 2 to itself.
  EXPECT_EQ(Hex("t.ridx"), "00000000000000000000000400000000000800010000000400020000000c");
  EXPECT_EQ(Hex("t.0000.rdat"), "0101010102020202");
  // The newest file counts with its real 12 bytes, the two before it with MaxFileSize each
  // although they hold 8 and 4, and the index adds five entries of 6 bytes.
  EXPECT_THAT(table_->Size(), Gives(12 + 2 * 10 + 30));

  ASSERT_OK(table_->TruncateTail(2));
  EXPECT_EQ(Hex("t.ridx"), "00010000000200010000000400020000000c");
  EXPECT_EQ(Hex("t.meta"), "c20102");
  EXPECT_FALSE(exists(dir_ / "t.0000.rdat"));
}

TEST_F(FreezerTableTest, AnOversizedFirstItemLeavesTheFirstFileEmpty) {
  Fill(0);
  ASSERT_OK(Append(1, 12));
  ASSERT_OK(Open());
  EXPECT_EQ(Hex("t.ridx"), "00000000000000010000000c");
  EXPECT_THAT(table_->RetrieveItems(0, 1, 1), Gives(ElementsAre(Item(0, 12))));
}

TEST_F(FreezerTableTest, LimitsBothStoredAndDecompressedBytes) {
  Fill(5);
  // The first item comes back even if it is over the limit, 15 bytes have room for three items of
  // 4, and 0 means no limit.
  for (const auto& [max_bytes, count] : {std::pair(1, 1), {8, 2}, {15, 3}, {0, 5}}) {
    EXPECT_THAT(table_->RetrieveItems(0, 5, max_bytes), Gives(SizeIs(count))) << max_bytes;
  }

  options_.NoCompression = false;
  Fill(0);
  ASSERT_OK(Append(3, 100));
  // The items repeat a single byte and compress to far less than 50 bytes, so only the limit on
  // decompressed bytes can stop these reads.
  EXPECT_THAT(table_->RetrieveItems(0, 3, 50), Gives(ElementsAre(Item(0, 100))));
  EXPECT_THAT(table_->RetrieveItems(0, 3, 200), Gives(SizeIs(2)));
}

TEST_F(FreezerTableTest, CutsAtBothEndsAndGoesOn) {
  for (uint64_t tail = 0; tail <= 5; ++tail) {
    for (uint64_t head = tail; head <= 5; ++head) {
      SCOPED_TRACE(fmt::format("tail {}, head {}", tail, head));
      Fill(5);
      ASSERT_OK(table_->TruncateTail(tail));
      ASSERT_OK(table_->TruncateHead(head));
      ExpectItems(tail, head);
      ASSERT_OK(Append(3));
      ASSERT_OK(Open());
      ExpectItems(tail, head + 3);
    }
  }
  EXPECT_THAT(table_->TruncateHead(4), FailsWith("truncation below tail"));
  EXPECT_THAT(table_->TruncateTail(9), FailsWith("truncation above head"));
}

TEST_F(FreezerTableTest, AnyCutOfAnyFileLeavesTheItemsBeforeIt) {
  struct Case {
    std::string File;
    uint64_t Size;
    std::function<uint64_t(uint64_t)> Survivors;
  };
  // Items 0 and 1 lie in file 0, 2 and 3 in file 1, and 4 in file 2. An index cut to 20 bytes
  // keeps three whole entries, the first of which stands for no item, so two items survive. File 1
  // cut to 5 bytes still holds item 2, which gives a head of 3.
  const Case cases[] = {
      {"t.ridx", 36, [](uint64_t size) { return std::max<uint64_t>(size / 6, 1) - 1; }},
      {"t.0000.rdat", 8, [](uint64_t size) { return size / 4; }},
      {"t.0001.rdat", 8, [](uint64_t size) { return 2 + size / 4; }},
      {"t.0002.rdat", 4, [](uint64_t) { return 4; }},
  };
  for (const auto& [file, full_size, survivors] : cases) {
    for (uint64_t size = 0; size < full_size; ++size) {
      SCOPED_TRACE(fmt::format("{} cut to {}", file, size));
      Fill(5);
      ASSERT_OK(table_->TruncateTail(1));
      resize_file(dir_ / file, size);

      const uint64_t head = survivors(size);
      const uint64_t tail = std::min<uint64_t>(head, 1);
      ASSERT_OK(Open());
      ExpectItems(tail, head);
      ASSERT_OK(Append(3));
      ASSERT_OK(Open());
      ExpectItems(tail, head + 3);
    }
  }
}

TEST_F(FreezerTableTest, ZerosAtTheEndOfTheIndexCostNoItem) {
  for (const uint64_t tail : {0, 2}) {
    // 6 is one whole entry; 20,000 is 3,333 entries and 2 bytes, so a partial entry has to go too.
    for (const uint64_t zeros : {6, 20'000}) {
      Fill(5);
      ASSERT_OK(table_->TruncateTail(tail));
      resize_file(dir_ / "t.ridx", file_size(dir_ / "t.ridx") + zeros);
      ASSERT_OK(Open());
      ExpectItems(tail, 5);
    }
  }

  // Leading empty items have such entries by right.
  Fill(0);
  ASSERT_OK(Append(2, 0));
  ASSERT_OK(Open());
  EXPECT_EQ(table_->Items(), 2);
}

TEST_F(FreezerTableTest, DataWrittenAheadCountsOnlyOnceCommitted) {
  constexpr size_t kSize = 3 << 19;
  options_.MaxFileSize = 5 * kSize;
  Fill(0);
  ASSERT_OK(Append(10, kSize));

  FreezerTable::Batch batch(*table_);
  ASSERT_OK(batch.AppendRaw(10, Item(10, 2 * kSize)));
  EXPECT_EQ(file_size(dir_ / "t.0002.rdat"), 2 * kSize);
  EXPECT_EQ(table_->Items(), 10);
  batch.Reset();
  EXPECT_FALSE(exists(dir_ / "t.0002.rdat"));

  options_.ReadOnly = true;
  ASSERT_OK(Open());
  for (uint64_t i = 0; i < 10; ++i) {
    EXPECT_TRUE(Must(table_->RetrieveItems(i, 1, 0)).front() == Item(i, kSize)) << i;
  }
}

TEST_F(FreezerTableTest, RaisesAHiddenTailThatLagsBehindTheIndex) {
  Fill(5);
  ASSERT_OK(table_->TruncateTail(4));
  // The index has dropped 4 items while this metadata says 3. The two extra bytes are still there
  // afterwards, which shows that the number is rewritten in place.
  Put("t.meta", "c20103ffff");

  const test::RootLogCapture log;
  ASSERT_OK(Open());
  ExpectItems(4, 5);
  EXPECT_EQ(Hex("t.meta"), "c20104ffff");
  EXPECT_THAT(log.Text(), HasSubstr("Updated virtual tail"));
}

TEST_F(FreezerTableTest, AReadOnlyTableRepairsNothing) {
  Fill(3);
  options_.ReadOnly = true;
  ASSERT_OK(Open());
  ExpectItems(0, 3);

  resize_file(dir_ / "t.0001.rdat", 5);
  EXPECT_THAT(Open(), FailsWith(HasSubstr("name: t, num: 1) is corrupted")));
  resize_file(dir_ / "t.ridx", 23);
  EXPECT_THAT(Open(), FailsWith(HasSubstr("name: t) size is not a multiple of 6")));
}

TEST_F(FreezerTableTest, DamageIsAnError) {
  options_.MaxFileSize = 100;
  Fill(3);
  // The open table sees the change because it reads entries from the file. Item 0 now runs from 0
  // to 4294967295, past the end of the data, and item 1 from there back to 8.
  Put("t.ridx", "0000000000000000ffffffff00000000000800000000000c");
  EXPECT_THAT(table_->RetrieveItems(0, 1, 0),
              FailsWith("EOF, fileid: 0, start: 0, length: 4294967295"));
  EXPECT_THAT(table_->RetrieveItems(1, 1, 0), FailsWith(HasSubstr("is corrupted")));
  Put("t.ridx", "00000000000000070000000400000000000800000000000c");
  EXPECT_THAT(table_->RetrieveItems(0, 1, 0), FailsWith("missing data file 7"));

  options_.NoCompression = false;
  Fill(1);
  Put("t.0000.cdat", "ffffffff0f00");
  EXPECT_THAT(table_->RetrieveItems(0, 1, 0), FailsWith("snappy: corrupt input"));
}

TEST_F(FreezerTableTest, RefusesWhatTheIndexCannotHold) {
  // File number 65535 is the largest that 2 bytes hold. Two items fit into that file and the third
  // needs another.
  Put("t.ridx", "ffffffffffff");
  ASSERT_OK(Open());
  EXPECT_THAT(Append(3), FailsWith("table t has no data file numbers left"));

  Put("t.ridx", "0000ffffffff");
  ASSERT_OK(Open());
  ASSERT_OK(Append(3));
  const uint64_t last = table_->Items() - 1;
  // The leading entry would need a count of 4294967297, too large for its 4 bytes. The call fails,
  // yet the tail has moved, as the next check shows.
  EXPECT_THAT(table_->TruncateTail(last), FailsWith(HasSubstr("too many deleted items")));
  ExpectItems(last, last + 1);
}

TEST_F(FreezerTableTest, AFailedWriteLeavesTheTableUsable) {
  Fill(6);
  const std::string index = Hex("t.ridx");
  {
    // Room for the data, but not for an index.
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit low{.rlim_cur = 20, .rlim_max = limit.rlim_max};
    const auto handler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &low);
    const Defer restore([&] {
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, handler);
    });

    // The index already has 42 bytes, over the limit of 20. The 2 bytes of data still fit in file
    // 2, the 7 bytes need a file 3, and cutting the tail has to write a new index of 30 bytes.
    EXPECT_THAT(Append(1, 2), Fails());
    EXPECT_THAT(Append(1, 7), Fails());
    EXPECT_THAT(table_->TruncateTail(2), Fails());
  }
  EXPECT_EQ(Hex("t.ridx"), index);
  EXPECT_EQ(file_size(dir_ / "t.0002.rdat"), 8);
  // Three data files, the index and the metadata: neither a file 3 nor an unfinished index is
  // left.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Name()), {}), 5);

  ASSERT_OK(Append(3));
  ExpectItems(2, 9);
  ASSERT_OK(Open());
  ExpectItems(2, 9);
}

}  // namespace
}  // namespace cv::storage
