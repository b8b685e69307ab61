#pragma once

#include "base/mutex.h"
#include "deployer/state/workdir.h"

namespace cv::deployer::pipeline {

/// The one writer of a run's state, which keeps what was last written. The record of signed
/// transactions is written into that, never into a stage's own unwritten changes, before the node
/// is handed them, and every state written keeps it. Any thread may use it.
class StateRecord {
 public:
  StateRecord(deployer::StateWriter writer, State written)
      : writer_(std::move(writer)), written_(std::move(written)) {}

  /// Writes the state of the stages that have finished, whose transactions were all mined, with the
  /// record of signed transactions last written.
  Status Record(State next);

  /// Writes the state last written with this record of signed transactions.
  Status SetTransactions(const std::vector<RecordedTransaction>& transactions);

 private:
  Status Write(State next) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const deployer::StateWriter writer_;
  Mutex mutex_;
  State written_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::deployer::pipeline
