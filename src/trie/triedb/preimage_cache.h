#pragma once

#include "base/mutex.h"
#include "base/storage_size.h"
#include "storage/state_records.h"

namespace cv::triedb {

/// Gathers preimages in memory, and writes them to a store in bulk. Any thread may use it.
class PreimageCache {
 public:
  explicit PreimageCache(storage::KeyValueStore& disk) : disk_(disk) {}

  /// A hash that is held already keeps its preimage.
  void Insert(storage::Preimages&& preimages);

  /// From memory or from the store; empty if neither has it.
  Bytes Preimage(const Hash& hash) const;

  /// Moves all to the store, if they exceed 4 MiB or `force` is set. A failure keeps them.
  Status Flush(bool force);

  StorageSize Size() const;

 private:
  storage::KeyValueStore& disk_;

  mutable SharedMutex mutex_;
  storage::Preimages preimages_ ABSL_GUARDED_BY(mutex_);
  size_t size_ ABSL_GUARDED_BY(mutex_) = 0;
};

}  // namespace cv::triedb
