/*
 * Forwards each read to whatever `Content` returns at that moment, and holds the shared lock until
 * the result is there. A replacement under the exclusive lock thus waits for running reads. The
 * reference must not outlive the lock, since its target may be destroyed by then.
 */
#include "storage/freezer/replaceable_store.h"

namespace cv::storage {

Result<bool> ReplaceableStore::HasAncient(std::string_view kind, uint64_t number) const {
  const ReaderLock lock(mutex_);
  return Content().HasAncient(kind, number);
}

Result<Bytes> ReplaceableStore::Ancient(std::string_view kind, uint64_t number) const {
  const ReaderLock lock(mutex_);
  return Content().Ancient(kind, number);
}

Result<std::vector<Bytes>> ReplaceableStore::AncientRange(std::string_view kind, uint64_t start,
                                                          uint64_t count,
                                                          uint64_t max_bytes) const {
  const ReaderLock lock(mutex_);
  return Content().AncientRange(kind, start, count, max_bytes);
}

// Locks for this call alone, so the content may change before a following `Tail`; `ReadAncients`
// is the way to read several values consistently.
Result<uint64_t> ReplaceableStore::Ancients() const {
  const ReaderLock lock(mutex_);
  return Content().Ancients();
}

Result<uint64_t> ReplaceableStore::Tail() const {
  const ReaderLock lock(mutex_);
  return Content().Tail();
}

Result<uint64_t> ReplaceableStore::AncientSize(std::string_view kind) const {
  const ReaderLock lock(mutex_);
  return Content().AncientSize(kind);
}

}  // namespace cv::storage
