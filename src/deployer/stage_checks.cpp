#include "deployer/stage_checks.h"

#include <optional>

namespace cv::deployer {

struct StageChecks::State {
  Clock& Time;
  Mutex Guard;
  std::optional<cv::Context> Started ABSL_GUARDED_BY(Guard);
};

StageChecks::StageChecks(Clock& clock) : state_(std::make_shared<State>(clock)) {}

cv::Context StageChecks::Context() const {
  const MutexLock lock(state_->Guard);
  if (!state_->Started) {
    // A root of its own: what ends the run's context doesn't end the checks.
    state_->Started = cv::Context(state_->Time).WithTimeout(kChecksBound);
  }
  return *state_->Started;
}

}  // namespace cv::deployer
