#pragma once

#include <memory>

#include "base/context.h"

namespace cv::deployer {

/// How long the reads that check one stage once its transactions are mined may take in all,
/// however the node answers: those of its receipts again, of the code that it created, and of the
/// chain that it deployed.
inline constexpr Duration kChecksBound = std::chrono::minutes(2);

/// The one bound of a stage's checks, which the pipeline makes for each stage and all its checks
/// share. The stage's transactions are mined by then, so an interrupt doesn't end the checks: the
/// run stops once the stage is recorded, or once the checks have taken `kChecksBound`. Copies share
/// the bound, and any thread may use them.
class StageChecks {
 public:
  explicit StageChecks(Clock& clock);

  /// The context of the checks' reads. The first call starts the bound, so that the wait for the
  /// stage's receipts doesn't count against it.
  cv::Context Context() const;

 private:
  struct State;

  std::shared_ptr<State> state_;
};

}  // namespace cv::deployer
