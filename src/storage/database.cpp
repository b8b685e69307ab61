/*
 * Makes a `Database` out of a plain key-value store. Key-value calls go straight to the store and
 * return its results, while the ancient operations are answered here without touching it.
 * `NewMemoryDatabase` goes through `NewDatabase`, so it behaves the same way over its own store.
 */
#include "storage/database.h"

#include "storage/memory_store.h"

namespace cv::storage {
namespace {

class NoFreezerDatabase final : public Database {
 public:
  NoFreezerDatabase(std::shared_ptr<KeyValueStore> store, std::optional<std::string> ancient_dir)
      : store_(std::move(store)), ancient_dir_(std::move(ancient_dir)) {}

  Result<Bytes> Get(ByteView key) const override { return store_->Get(key); }
  Result<bool> Has(ByteView key) const override { return store_->Has(key); }
  Status Put(ByteView key, ByteView value) override { return store_->Put(key, value); }
  Status Delete(ByteView key) override { return store_->Delete(key); }
  Result<std::string> Stat() const override { return store_->Stat(); }
  // Closes the shared store itself, so whoever else holds the pointer is affected too.
  Status Close() override { return store_->Close(); }

  std::unique_ptr<Batch> NewBatchWithSize(size_t size_hint) override {
    return store_->NewBatchWithSize(size_hint);
  }

  std::unique_ptr<Iterator> NewIterator(ByteView prefix, ByteView start) const override {
    return store_->NewIterator(prefix, start);
  }

  Status Compact(ByteView start, std::optional<ByteView> limit) override {
    return store_->Compact(start, limit);
  }

  // The callback runs against this object: the ancient reads it makes fail one by one, but a
  // callback that makes none can still succeed. No lock is needed, as there are no ancient items
  // for a write to change.
  Status ReadAncients(const Reads& reads) const override { return reads(*this); }

  Result<bool> HasAncient(std::string_view, uint64_t) const override { return ErrNotSupported; }
  Result<Bytes> Ancient(std::string_view, uint64_t) const override { return ErrNotSupported; }
  // An error and not zero, so that a caller can tell a database without an ancient part from one
  // whose ancient part is empty.
  Result<uint64_t> Ancients() const override { return ErrNotSupported; }
  Result<uint64_t> Tail() const override { return ErrNotSupported; }
  Result<uint64_t> AncientSize(std::string_view) const override { return ErrNotSupported; }
  // The callback is not run, so none of its side effects happen.
  Result<uint64_t> ModifyAncients(const Writes&) override { return ErrNotSupported; }
  Result<uint64_t> TruncateHead(uint64_t) override { return ErrNotSupported; }
  Result<uint64_t> TruncateTail(uint64_t) override { return ErrNotSupported; }
  // Not passed on to the store. Code that syncs after ancient writes has to expect this error when
  // it is given such a database.
  Status Sync() override { return ErrNotSupported; }

  Result<std::string> AncientDatadir() const override {
    // The directory is only reported, neither opened nor checked. Naming `Result<std::string>` in
    // one branch gives both a common type.
    return ancient_dir_ ? Result<std::string>(*ancient_dir_) : ErrNotSupported;
  }

  Result<std::vector<Bytes>> AncientRange(std::string_view, uint64_t, uint64_t,
                                          uint64_t) const override {
    return ErrNotSupported;
  }

 private:
  // Shared ownership keeps the store alive for as long as the database is.
  std::shared_ptr<KeyValueStore> store_;
  std::optional<std::string> ancient_dir_;
};

}  // namespace

std::shared_ptr<Database> NewDatabase(std::shared_ptr<KeyValueStore> store,
                                      std::optional<std::string> ancient_dir) {
  return std::make_shared<NoFreezerDatabase>(std::move(store), std::move(ancient_dir));
}

std::shared_ptr<Database> NewMemoryDatabase() {
  return NewDatabase(std::make_shared<MemoryStore>());
}

}  // namespace cv::storage
