#pragma once

#include <deque>

#include "base/bytes.h"
#include "storage/freezer/errors.h"

namespace cv::storage {

/// What `FreezerTable` is on disk. Not synchronised.
class MemoryTable {
 public:
  class Batch;

  uint64_t Items() const { return tail_ + items_.size(); }
  uint64_t Tail() const { return tail_; }

  /// The bytes of all the items that were ever committed: cuts don't lower it.
  uint64_t Size() const { return size_; }

  Result<std::vector<Bytes>> RetrieveItems(uint64_t start, uint64_t count,
                                           uint64_t max_bytes) const;
  Status TruncateHead(uint64_t items);
  Status TruncateTail(uint64_t tail);

 private:
  std::deque<Bytes> items_;
  uint64_t tail_ = 0;
  uint64_t size_ = 0;
};

class MemoryTable::Batch {
 public:
  explicit Batch(MemoryTable& table) : table_(table) {}

  void Reset();
  uint64_t Next() const { return table_.Items() + items_.size(); }
  uint64_t TotalBytes() const { return total_bytes_; }
  Status AppendRaw(uint64_t number, ByteView blob);
  Status Commit();

 private:
  MemoryTable& table_;
  std::vector<Bytes> items_;
  uint64_t total_bytes_ = 0;
};

}  // namespace cv::storage
