/*
 * Derives gas limits from measured gas, by arithmetic alone.
 */
#include "deployer/l1_gas.h"

namespace cv::deployer {

uint64_t GasLimitForUse(uint64_t used) {
  constexpr uint64_t kPassedOn = 63;
  // Rounds up: 6301 gives 6402, not 6401.
  return used + (used + kPassedOn - 1) / kPassedOn;
}

uint64_t PadL1GasLimit(uint64_t need, uint64_t most) {
  const double padded = static_cast<double>(need) * kGasPadFactor;
  const uint64_t limit = padded < static_cast<double>(most) ? static_cast<uint64_t>(padded) : most;
  // Where `need` exceeds `most`, `need` wins.
  return std::max(limit, need);
}

}  // namespace cv::deployer
