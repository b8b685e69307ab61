#include "deployer/pipeline/state_record.h"

namespace cv::deployer::pipeline {

Status StateRecord::Record(State next) {
  const MutexLock lock(mutex_);
  next.Transactions = written_.Transactions;
  return Write(std::move(next));
}

Status StateRecord::SetTransactions(const std::vector<RecordedTransaction>& transactions) {
  const MutexLock lock(mutex_);
  State next = written_;
  next.Transactions = transactions;
  return Write(std::move(next));
}

Status StateRecord::Write(State next) {
  CV_TRY(writer_(next));
  written_ = std::move(next);
  return {};
}

}  // namespace cv::deployer::pipeline
