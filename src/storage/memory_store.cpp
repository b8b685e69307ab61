/*
 * Keeps key-value pairs in a hash map behind a reader-writer lock. Single puts, single deletes and
 * batches all become lists of `Entry` that go through `Apply`, where a null value means a
 * deletion. Value bytes are immutable and held by shared pointers, so batches, the map and
 * iterator snapshots pass them on without copying them.
 */
#include "storage/memory_store.h"

#include "base/mutex.h"

namespace cv::storage {
namespace {

/// Lets the map look a key up without a copy of it.
absl::string_view LookupKey(ByteView key) {
  const std::string_view text = AsText(key);
  return {text.data(), text.size()};
}

}  // namespace

class MemoryStore::MemoryBatch final : public Batch {
 public:
  explicit MemoryBatch(MemoryStore& store) : store_(store) {}

  Status Put(ByteView key, ByteView value) override {
    writes_.push_back(Entry::Put(key, value));
    // A 3-byte key with a 5-byte value adds 8, and deleting that key later adds 3 more: repeated
    // keys count each time.
    size_ += key.size() + value.size();
    return {};
  }

  Status Delete(ByteView key) override {
    writes_.push_back(Entry::Delete(key));
    size_ += key.size();
    return {};
  }

  size_t ValueSize() const override { return size_; }
  // The queue is left as it is, so a second `Write` without a `Reset` applies the same entries
  // again.
  Status Write() override { return store_.Apply(writes_); }

  Status Replay(KeyValueWriter& writer) const override {
    for (const auto& [key, value] : writes_) {
      CV_TRY(value ? writer.Put(AsBytes(key), *value) : writer.Delete(AsBytes(key)));
    }
    return {};
  }

  void Reset() override {
    writes_.clear();
    size_ = 0;
  }

 private:
  MemoryStore& store_;
  std::vector<Entry> writes_;
  size_t size_ = 0;
};

class MemoryStore::MemoryIterator final : public Iterator {
 public:
  explicit MemoryIterator(std::vector<Entry> entries) : entries_(std::move(entries)) {
    // The entries arrive in hash map order. Strings compare as unsigned bytes, so 0x80 sorts after
    // 0x7f.
    std::ranges::sort(entries_, {}, &Entry::Key);
  }

  bool Next() override {
    current_ = next_ < entries_.size() ? &entries_[next_++] : nullptr;
    return current_ != nullptr;
  }

  ByteView Key() const override { return current_ ? AsBytes(current_->Key) : ByteView(); }
  // The value can't be null here, as `Apply` erases a key rather than store a null under it.
  ByteView Value() const override { return current_ ? *current_->Value : ByteView(); }
  Status Error() const override { return {}; }

  void Release() override {
    // Ends the views given out by `Key` and `Value`. `next_` may stay, as it can't be below a size
    // of zero, so `Next` returns false from now on.
    entries_.clear();
    current_ = nullptr;
  }

 private:
  std::vector<Entry> entries_;
  size_t next_ = 0;
  const Entry* current_ = nullptr;
};

MemoryStore::Entry MemoryStore::Entry::Put(ByteView key, ByteView value) {
  return {std::string(AsText(key)), std::make_shared<const Bytes>(CopyBytes(value))};
}

Result<Bytes> MemoryStore::Get(ByteView key) const {
  const ReaderLock lock(mutex_);
  if (const auto found = entries_.find(LookupKey(key)); found != entries_.end()) {
    return *found->second;
  }
  // `Close` empties the map, so a lookup after it ends up here too, and the flag only picks the
  // error.
  return closed_ ? ErrMemorydbClosed : ErrMemorydbNotFound;
}

Result<bool> MemoryStore::Has(ByteView key) const {
  const ReaderLock lock(mutex_);
  // Without this check a closed store would answer false instead of failing.
  if (closed_) {
    return ErrMemorydbClosed;
  }
  return entries_.contains(LookupKey(key));
}

Status MemoryStore::Put(ByteView key, ByteView value) {
  return Apply(std::array{Entry::Put(key, value)});
}

Status MemoryStore::Delete(ByteView key) { return Apply(std::array{Entry::Delete(key)}); }

Status MemoryStore::Apply(std::span<const Entry> writes) {
  // Held over the whole list, so readers see a batch entirely or not at all. Entries apply in
  // order, and the last one for a key wins.
  const WriterLock lock(mutex_);
  if (closed_) {
    return ErrMemorydbClosed;
  }
  for (const auto& [key, value] : writes) {
    if (value) {
      entries_.insert_or_assign(key, value);
    } else {
      entries_.erase(key);
    }
  }
  return {};
}

std::unique_ptr<Batch> MemoryStore::NewBatchWithSize(size_t) {
  return std::make_unique<MemoryBatch>(*this);
}

std::unique_ptr<Iterator> MemoryStore::NewIterator(ByteView prefix, ByteView start) const {
  std::vector<Entry> snapshot;
  ReaderLock lock(mutex_);
  for (const auto& [key, value] : entries_) {
    const ByteView bytes = AsBytes(key);
    // `start` is compared with what follows the prefix: for prefix "a" and start "c", "ab" is left
    // out and "ad" is kept.
    if (HasPrefix(bytes, prefix) && Compare(bytes.subspan(prefix.size()), start) >= 0) {
      snapshot.push_back({key, value});
    }
  }
  // The snapshot no longer needs the map, so the sort in the iterator's constructor doesn't hold
  // up writers.
  lock.unlock();

  return std::make_unique<MemoryIterator>(std::move(snapshot));
}

Status MemoryStore::Close() {
  const WriterLock lock(mutex_);
  entries_.clear();
  closed_ = true;
  return {};
}

size_t MemoryStore::Len() const {
  const ReaderLock lock(mutex_);
  return entries_.size();
}

}  // namespace cv::storage
