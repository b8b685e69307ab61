/*
 * Keeps items in a deque whose front is item `tail_`, so an item's position is its number minus
 * `tail_`. A batch gathers copies of its own, numbered on from the table's end, and the table sees
 * none of them before `Commit`.
 */
#include "storage/freezer/memory_table.h"

#include "storage/freezer/byte_budget.h"

namespace cv::storage {

Result<std::vector<Bytes>> MemoryTable::RetrieveItems(uint64_t start, uint64_t count,
                                                      uint64_t max_bytes) const {
  if (start < tail_ || start >= Items() || count == 0) {
    return ErrOutOfBounds;
  }

  std::vector<Bytes> items;
  ByteBudget budget(max_bytes);
  // A `count` that reaches past the end, or a spent budget, shortens the result and is no error.
  for (size_t i = start - tail_; i < items_.size() && items.size() < count; ++i) {
    if (!budget.Admit(items_[i].size())) {
      break;
    }
    items.push_back(items_[i]);
  }
  return items;
}

Status MemoryTable::TruncateHead(uint64_t items) {
  if (items < tail_) {
    return ErrTruncationBelowTail;
  }
  // Without the `min`, a number past the end would make `resize` add empty items.
  items_.resize(std::min(items, Items()) - tail_);
  return {};
}

Status MemoryTable::TruncateTail(uint64_t tail) {
  if (tail > Items()) {
    return ErrTruncationAboveHead;
  }
  // Raising `tail_` with each removal keeps `Items()` unchanged. A tail at or below the present
  // one does nothing.
  for (; tail_ < tail; ++tail_) {
    items_.pop_front();
  }
  return {};
}

void MemoryTable::Batch::Reset() {
  items_.clear();
  total_bytes_ = 0;
}

Status MemoryTable::Batch::AppendRaw(uint64_t number, ByteView blob) {
  // With 5 items in the table and 2 in the batch, only number 7 is accepted.
  if (number != Next()) {
    return ErrOutOrderInsertion;
  }
  items_.push_back(CopyBytes(blob));
  total_bytes_ += blob.size();
  return {};
}

Status MemoryTable::Batch::Commit() {
  // Emptying the batch keeps `Next()` from counting the items twice; `total_bytes_` stays until
  // `Reset`.
  for (Bytes& item : std::exchange(items_, {})) {
    table_.size_ += item.size();
    table_.items_.push_back(std::move(item));
  }
  return {};
}

}  // namespace cv::storage
