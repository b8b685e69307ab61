#pragma once

#include <set>

#include "base/mutex.h"
#include "deployer/state/workdir.h"

namespace cv::deployer::pipeline {

/// The one writer of a run's state, which keeps what was last written. The sends of a stage add
/// their transactions to that, never to the stage's own unwritten changes, before the node is
/// handed them; the stage's record then drops those at the nonces that it mined. Any thread may
/// use it.
class StateRecord {
 public:
  StateRecord(deployer::StateWriter writer, State written)
      : writer_(std::move(writer)), written_(std::move(written)) {}

  /// Writes the state of the stages that have finished, whose transactions were all mined.
  Status Record(State next);

  /// Adds a version of a transaction that is about to be published to the state last written, and
  /// writes that.
  Status AddSigned(uint64_t nonce, const Hash& tx);

  /// Changes the state last written, and writes it.
  Status Update(const std::function<void(State&)>& change);

 private:
  Status Write(State next) ABSL_EXCLUSIVE_LOCKS_REQUIRED(mutex_);

  const deployer::StateWriter writer_;
  Mutex mutex_;
  State written_ ABSL_GUARDED_BY(mutex_);
  std::set<uint64_t> signed_nonces_ ABSL_GUARDED_BY(mutex_);  ///< Of all sends of this run.
};

}  // namespace cv::deployer::pipeline
