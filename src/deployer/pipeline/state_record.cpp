#include "deployer/pipeline/state_record.h"

namespace cv::deployer::pipeline {

Status StateRecord::Record(State next) {
  const MutexLock lock(mutex_);
  // A stage is recorded only once all that this run sent was mined, and so every version at those
  // nonces, of this run or of an earlier one, is settled.
  std::vector<WaitingTransaction> unsettled;
  for (const WaitingTransaction& tx : next.SignedTransactions) {
    if (!signed_nonces_.contains(tx.Nonce)) {
      unsettled.push_back(tx);
    }
  }
  next.SignedTransactions = std::move(unsettled);
  return Write(std::move(next));
}

Status StateRecord::AddSigned(uint64_t nonce, const Hash& tx) {
  const MutexLock lock(mutex_);
  signed_nonces_.insert(nonce);
  const WaitingTransaction version = {.Nonce = nonce, .Hash = tx};
  if (std::ranges::find(written_.SignedTransactions, version) !=
      written_.SignedTransactions.end()) {
    return {};
  }
  State next = written_;
  next.SignedTransactions.push_back(version);
  std::ranges::stable_sort(next.SignedTransactions, {}, &WaitingTransaction::Nonce);
  CV_TRY(Write(std::move(next)), "failed to record transaction {} at nonce {}", tx, nonce);
  return {};
}

Status StateRecord::Update(const std::function<void(State&)>& change) {
  const MutexLock lock(mutex_);
  State next = written_;
  change(next);
  return Write(std::move(next));
}

Status StateRecord::Write(State next) {
  CV_TRY(writer_(next));
  written_ = std::move(next);
  return {};
}

}  // namespace cv::deployer::pipeline
