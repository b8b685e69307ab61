#pragma once

#include "state/snapshot/holdable_iterator.h"
#include "state/snapshot/progress.h"

namespace cv::snapshot {

/// The generator's hold on the store: the batch of its writes, and its places among the old flat
/// accounts and slots, which move in step.
class GeneratorContext {
 public:
  GeneratorContext(storage::KeyValueStore& store, ByteView marker, GeneratorStats& stats);

  HoldableIterator& Accounts() { return accounts_; }
  HoldableIterator& Slots() { return slots_; }
  Status ReopenIterators();

  storage::Batch& Batch() { return *batch_; }
  bool BatchIsFull() const { return batch_->ValueSize() > storage::kIdealBatchSize; }
  Status WriteBatch();

  /// Deletes the slots up to those of `account`; no account has claimed them.
  Status RemoveStorageBefore(const Hash& account);

  /// Deletes the slots of `account`, which must be next.
  Status RemoveStorageAt(const Hash& account);

  /// Deletes the slots after those of the last account.
  Status RemoveStorageLeft();

 private:
  /// Deletes slots until `stops` at the account of one, and counts them.
  Result<int64_t> RemoveStorageUntil(const std::function<bool(const Hash& owner)>& stops);

  GeneratorStats& stats_;
  std::unique_ptr<storage::Batch> batch_;
  HoldableIterator accounts_;
  HoldableIterator slots_;
};

}  // namespace cv::snapshot
