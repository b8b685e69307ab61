/*
 * Forwards each broadcast, then folds the block numbers of its receipts into a running maximum
 * shared under a mutex.
 */
#include "deployer/broadcaster/receipt_watch.h"

namespace cv::deployer {

BroadcastReport ReceiptWatch::Broadcast(const Context& context, const StageChecks& checks) {
  BroadcastReport report = inner_.Broadcast(context, checks);

  // Locked only after the inner call returns, so HighestBlock never waits for a broadcast.
  const MutexLock lock(mutex_);
  for (const BroadcastResult& result : report.Results) {
    if (result.Receipt && result.Receipt->BlockNumber && *result.Receipt->BlockNumber > highest_) {
      highest_ = *result.Receipt->BlockNumber;
    }
  }
  return report;
}

BigInt ReceiptWatch::HighestBlock() const {
  const MutexLock lock(mutex_);
  return highest_;
}

}  // namespace cv::deployer
