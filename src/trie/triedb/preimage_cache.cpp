/*
 * Holds preimages by hash under a shared lock, keeps count of their bytes, and writes them out in
 * one batch when they are many or when forced.
 */
#include "trie/triedb/preimage_cache.h"

#include "base/mutex.h"

namespace cv::triedb {

constexpr size_t kMaxHeldSize = size_t{4} << 20;

void PreimageCache::Insert(storage::Preimages&& preimages) {
  const WriterLock lock(mutex_);
  for (auto& [hash, preimage] : preimages) {
    if (const auto [held, added] = preimages_.try_emplace(hash, std::move(preimage)); added) {
      // Only a new entry counts: its hash plus its preimage, so 32 + 100 = 132 bytes.
      size_ += HashLength + held->second.size();
    }
  }
}

Bytes PreimageCache::Preimage(const Hash& hash) const {
  ReaderLock lock(mutex_);
  if (const auto held = preimages_.find(hash); held != preimages_.end()) {
    return held->second;
  }
  // The disk is read without the lock, so writers need not wait. `Flush` clears the map only after
  // its write, so a hash just gone from memory is already in the store.
  lock.unlock();

  return storage::ReadPreimage(disk_, hash);
}

Status PreimageCache::Flush(bool force) {
  const WriterLock lock(mutex_);
  // When forced the limit is zero, so only an empty cache returns here.
  if (size_ <= (force ? 0 : kMaxHeldSize)) {
    return {};
  }

  const auto batch = disk_.NewBatch();
  storage::WritePreimages(*batch, preimages_);
  CV_TRY(batch->Write());

  preimages_.clear();
  size_ = 0;
  return {};
}

StorageSize PreimageCache::Size() const {
  const ReaderLock lock(mutex_);
  return StorageSize(size_);
}

}  // namespace cv::triedb
