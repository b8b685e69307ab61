#pragma once

#include <absl/container/flat_hash_map.h>

#include "base/mutex.h"
#include "storage/key_value.h"

namespace cv::storage {

inline constexpr FixedError ErrMemorydbClosed{"database closed"};
inline constexpr FixedError ErrMemorydbNotFound{"not found"};

/// A key-value store in memory. Its iterators walk a snapshot taken at their creation.
class MemoryStore : public KeyValueStore {
 public:
  Result<Bytes> Get(ByteView key) const override;
  Result<bool> Has(ByteView key) const override;
  Status Put(ByteView key, ByteView value) override;
  Status Delete(ByteView key) override;

  std::unique_ptr<Batch> NewBatchWithSize(size_t size_hint) override;
  std::unique_ptr<Iterator> NewIterator(ByteView prefix, ByteView start) const override;

  Result<std::string> Stat() const override { return std::string(); }
  Status Compact(ByteView, std::optional<ByteView>) override { return {}; }

  /// Drops the entries. Reads and writes fail with `ErrMemorydbClosed` afterwards.
  Status Close() override;

  size_t Len() const;

 private:
  class MemoryBatch;
  class MemoryIterator;

  /// A key and its value. Batches and snapshots share the value, which is null in a deletion.
  struct Entry {
    std::string Key;
    std::shared_ptr<const Bytes> Value;

    static Entry Put(ByteView key, ByteView value);
    static Entry Delete(ByteView key) { return {std::string(AsText(key))}; }
  };

  Status Apply(std::span<const Entry> writes);

  mutable SharedMutex mutex_;
  absl::flat_hash_map<std::string, std::shared_ptr<const Bytes>> entries_ ABSL_GUARDED_BY(mutex_);
  bool closed_ ABSL_GUARDED_BY(mutex_) = false;
};

}  // namespace cv::storage
