#pragma once

#include <mutex>
#include <shared_mutex>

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
  /// What is read. The caller holds the lock.
  virtual const AncientReaderOp& Content() const = 0;

  std::shared_mutex& Mutex() const { return mutex_; }

 private:
  mutable std::shared_mutex mutex_;
};

}  // namespace cv::storage
