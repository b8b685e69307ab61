#pragma once

#include "base/mutex.h"
#include "storage/ancient.h"

namespace cv::storage {

/// The reads of a store whose content `Reset` replaces: each runs under a shared lock.
class ReplaceableStore : public ResettableAncientStore {
 public:
  Result<bool> HasAncient(std::string_view kind, uint64_t number) const override;
  Result<Bytes> Ancient(std::string_view kind, uint64_t number) const override;
  Result<std::vector<Bytes>> AncientRange(std::string_view kind, uint64_t start, uint64_t count,
                                          uint64_t max_bytes) const override;
  Result<uint64_t> Ancients() const override;
  Result<uint64_t> Tail() const override;
  Result<uint64_t> AncientSize(std::string_view kind) const override;

 protected:
  /// What is read.
  virtual const AncientReaderOp& Content() const ABSL_SHARED_LOCKS_REQUIRED(mutex_) = 0;

  SharedMutex& Mutex() const ABSL_LOCK_RETURNED(mutex_) { return mutex_; }

 private:
  mutable SharedMutex mutex_;
};

}  // namespace cv::storage
