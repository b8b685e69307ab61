/*
 * Checks that a list of forks, oldest first, is scheduled without gaps and in order.
 */
#include "genesis/rollup/forks.h"

namespace cv::rollup {

Status CheckForkOrder(std::span<const ScheduledFork> forks) {
  for (size_t i = 1; i < forks.size(); ++i) {
    const ScheduledFork& prior = forks[i - 1];
    const ScheduledFork& fork = forks[i];
    // Unset forks may end the list, but 0, unset, 5 fails at the third.
    if (!fork.Time) {
      continue;
    }
    if (!prior.Time) {
      return Errorf("fork {} set (to {}), but prior fork {} missing", fork.Name, *fork.Time,
                    prior.Name);
    }
    // Equal times pass.
    if (*prior.Time > *fork.Time) {
      return Errorf("fork {} set to {}, but prior fork {} has higher offset {}", fork.Name,
                    *fork.Time, prior.Name, *prior.Time);
    }
  }
  return {};
}

}  // namespace cv::rollup
