#include "deployer/pipeline/state_record.h"

namespace cv::deployer::pipeline {

Status StateRecord::Record(State next) {
  // The ledger adds nothing while this writes, and calls `SetTransactions` under the same order of
  // locks.
  return record_.WriteWith([&](const std::vector<RecordedTransaction>& transactions) {
    const MutexLock lock(mutex_);
    return Write(std::move(next), transactions);
  });
}

Status StateRecord::SetTransactions(const std::vector<RecordedTransaction>& transactions) {
  const MutexLock lock(mutex_);
  return Write(written_, transactions);
}

Status StateRecord::Write(State next, const std::vector<RecordedTransaction>& transactions) {
  next.Transactions = transactions;
  if (next == written_) {
    return {};
  }
  CV_TRY(writer_(next));
  written_ = std::move(next);
  return {};
}

}  // namespace cv::deployer::pipeline
