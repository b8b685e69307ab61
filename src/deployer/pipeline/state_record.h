#pragma once

#include "base/mutex.h"
#include "deployer/broadcaster/ledger.h"
#include "deployer/state/workdir.h"

namespace cv::deployer::pipeline {

/// The one writer of a run's state, which keeps what was last written; the record of signed
/// transactions that it writes it asks the ledger for. The record is written into that, never into
/// a stage's own unwritten changes, before the node is handed them, and every state written keeps
/// it. A state that is what was last written, as a rerun of a finished directory makes, is not
/// written again. Any thread may use it.
class StateRecord {
 public:
  StateRecord(deployer::StateWriter writer, State written, const Ledger& record)
      : writer_(std::move(writer)), record_(record), written_(std::move(written)) {}

  /// Writes the state of the stages that have finished, whose transactions were all mined, with the
  /// record as the ledger holds it.
  Status Record(State next);

  /// Writes the state last written with this record of signed transactions: the ledger's writer.
  Status SetTransactions(const std::vector<RecordedTransaction>& transactions);

 private:
  Status Write(State next, const std::vector<RecordedTransaction>& transactions)
      ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const deployer::StateWriter writer_;
  const Ledger& record_;
  Mutex mutex_;
  State written_ ABSL_GUARDED_BY(mutex_);
};

}  // namespace cv::deployer::pipeline
