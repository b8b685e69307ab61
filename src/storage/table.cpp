/*
 * Wraps a database so that its user works with short keys while the shared database holds them
 * with a prefix in front. Keys gain the prefix on the way in, in `Table` and `TableBatch`, and
 * lose it on the way out, in `TableIterator` and `TableReplayer`. Calls on the ancient part carry
 * no such keys and are passed on unchanged.
 */
#include "storage/table.h"

#include "storage/iterators.h"

namespace cv::storage {
namespace {

/// The first key above all that begin with `prefix`, if there is one.
std::optional<Bytes> EndOfPrefix(Bytes prefix) {
  for (size_t i = prefix.size(); i-- > 0;) {
    // An 0xff byte wraps to zero and the loop moves on to the byte before it; any other byte ends
    // the search, so "ab" gives "ac". A prefix that is empty or all 0xff has no end, and the
    // result is then empty.
    if (++prefix[i] != 0) {
      return prefix;
    }
  }
  return std::nullopt;
}

// Hands a batch's writes on under the keys its user gave. If the prefix were left on, replaying
// into another table would put a second one in front. Each key must be at least `prefix_size`
// long, which holds for keys queued through `TableBatch`.
class TableReplayer final : public KeyValueWriter {
 public:
  TableReplayer(KeyValueWriter& writer, size_t prefix_size)
      : writer_(writer), prefix_size_(prefix_size) {}

  Status Put(ByteView key, ByteView value) override {
    return writer_.Put(key.subspan(prefix_size_), value);
  }

  Status Delete(ByteView key) override { return writer_.Delete(key.subspan(prefix_size_)); }

 private:
  KeyValueWriter& writer_;
  size_t prefix_size_;
};

class TableBatch final : public Batch {
 public:
  TableBatch(std::unique_ptr<Batch> batch, Bytes prefix)
      : batch_(std::move(batch)), prefix_(std::move(prefix)) {}

  Status Put(ByteView key, ByteView value) override {
    return batch_->Put(Concat(prefix_, key), value);
  }

  Status Delete(ByteView key) override { return batch_->Delete(Concat(prefix_, key)); }
  // This is the inner batch's count, so prefixes are included: over a memory batch, a 2-byte
  // prefix, a 3-byte key and a 5-byte value make 10.
  size_t ValueSize() const override { return batch_->ValueSize(); }
  Status Write() override { return batch_->Write(); }
  void Reset() override { batch_->Reset(); }

  Status Replay(KeyValueWriter& writer) const override {
    TableReplayer replayer(writer, prefix_.size());
    return batch_->Replay(replayer);
  }

 private:
  // An inner batch may refer to its store, as that of the memory store does, and this pointer
  // doesn't keep the store alive.
  std::unique_ptr<Batch> batch_;
  Bytes prefix_;
};

class TableIterator final : public ForwardingIterator {
 public:
  TableIterator(std::unique_ptr<Iterator> inner, size_t prefix_size)
      : ForwardingIterator(std::move(inner)), prefix_size_(prefix_size) {}

  ByteView Key() const override {
    const ByteView key = ForwardingIterator::Key();
    // The key is empty when the iterator stands on no entry, and cutting a prefix from it would be
    // out of range. Only the table's own prefix goes: in a table "t-", iterating over "a" shows
    // "t-ab" as "ab".
    return key.empty() ? key : key.subspan(prefix_size_);
  }

 private:
  size_t prefix_size_;
};

class Table final : public Database {
 public:
  Table(std::shared_ptr<Database> db, Bytes prefix)
      : db_(std::move(db)), prefix_(std::move(prefix)) {}

  Result<Bytes> Get(ByteView key) const override { return db_->Get(Prefixed(key)); }
  Result<bool> Has(ByteView key) const override { return db_->Has(Prefixed(key)); }
  Status Put(ByteView key, ByteView value) override { return db_->Put(Prefixed(key), value); }
  Status Delete(ByteView key) override { return db_->Delete(Prefixed(key)); }
  // Covers the whole database, not just the keys of this view.
  Result<std::string> Stat() const override { return db_->Stat(); }
  Status Close() override { return {}; }

  std::unique_ptr<Batch> NewBatchWithSize(size_t size_hint) override {
    return std::make_unique<TableBatch>(db_->NewBatchWithSize(size_hint), prefix_);
  }

  std::unique_ptr<Iterator> NewIterator(ByteView prefix, ByteView start) const override {
    // `start` gets no prefix, as it is already relative to the end of `prefix`. In `Compact` it is
    // a whole key and does get one.
    return std::make_unique<TableIterator>(db_->NewIterator(Prefixed(prefix), start),
                                           prefix_.size());
  }

  Status Compact(ByteView start, std::optional<ByteView> limit) override {
    // Without a limit the range must still end with this table's keys, not with the database. The
    // keys built here live until the call returns, so the views of them hold during it.
    return db_->Compact(Prefixed(start), limit ? Prefixed(*limit) : EndOfPrefix(prefix_));
  }

  Result<bool> HasAncient(std::string_view kind, uint64_t number) const override {
    return db_->HasAncient(kind, number);
  }

  Result<Bytes> Ancient(std::string_view kind, uint64_t number) const override {
    return db_->Ancient(kind, number);
  }

  Result<std::vector<Bytes>> AncientRange(std::string_view kind, uint64_t start, uint64_t count,
                                          uint64_t max_bytes) const override {
    return db_->AncientRange(kind, start, count, max_bytes);
  }

  Result<uint64_t> AncientSize(std::string_view kind) const override {
    return db_->AncientSize(kind);
  }

  Result<uint64_t> ModifyAncients(const Writes& writes) override {
    return db_->ModifyAncients(writes);
  }

  Result<uint64_t> Ancients() const override { return db_->Ancients(); }
  Result<uint64_t> Tail() const override { return db_->Tail(); }
  Status ReadAncients(const Reads& reads) const override { return db_->ReadAncients(reads); }
  // Truncating through one view changes what all other users of the database see.
  Result<uint64_t> TruncateHead(uint64_t items) override { return db_->TruncateHead(items); }
  Result<uint64_t> TruncateTail(uint64_t tail) override { return db_->TruncateTail(tail); }
  Status Sync() override { return db_->Sync(); }
  Result<std::string> AncientDatadir() const override { return db_->AncientDatadir(); }

 private:
  Bytes Prefixed(ByteView key) const { return Concat(prefix_, key); }

  std::shared_ptr<Database> db_;
  Bytes prefix_;
};

}  // namespace

std::shared_ptr<Database> NewTable(std::shared_ptr<Database> database, std::string_view prefix) {
  // The prefix is copied, so the caller's string may go away. Tables can be nested: "b" over "a"
  // stores "k" as "abk".
  return std::make_shared<Table>(std::move(database), CopyBytes(AsBytes(prefix)));
}

}  // namespace cv::storage
